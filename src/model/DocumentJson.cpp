// The codecs of the document's root; the other families have a source each
// (DocumentJson<Family>.cpp).
#include "model/DocumentJson.h"

MODEL_JSON_INSTANTIATE(MODEL_JSON_ROOT)
