// The codecs of the rules' actions, the door destinations and the 3D
// animation configurations.
#include "model/DocumentJson.h"

MODEL_JSON_INSTANTIATE(MODEL_JSON_ACTIONS)
