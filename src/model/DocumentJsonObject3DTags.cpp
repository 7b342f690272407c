// The codec of the 3D object tags: each repeats the whole tag table, so it
// has a source of its own.
#include "model/DocumentJson.h"

MODEL_JSON_INSTANTIATE(MODEL_JSON_OBJECT3D_TAGS)
