// The codecs of the editor's records.
#include "model/DocumentJson.h"

MODEL_JSON_INSTANTIATE(MODEL_JSON_EDITOR)
