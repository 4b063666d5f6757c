// XAnimateObject.
#include "animation/XAnimateObject.h"

#include <cstring>

// Zero-fills the name so a copied shorter one stays terminated.
XAnimateObject::XAnimateObject() : duration(-1.0f), delayTime(-1.0f)
{
    std::memset(name, 0, sizeof name);
}
