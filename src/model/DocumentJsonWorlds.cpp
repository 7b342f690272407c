// The codecs of the worlds and of the experience.
#include "model/DocumentJson.h"

MODEL_JSON_INSTANTIATE(MODEL_JSON_WORLDS)
