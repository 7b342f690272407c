// The codecs of the tag and experience styles.
#include "model/DocumentJson.h"

MODEL_JSON_INSTANTIATE(MODEL_JSON_STYLES)
