// The codec of the tags (and of their content), subtypes aside.
#include "model/DocumentJson.h"

MODEL_JSON_INSTANTIATE(MODEL_JSON_TOPICS)
