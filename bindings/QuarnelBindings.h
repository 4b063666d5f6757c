// Everything the generated Quarnel module refers to.
#pragma once

#include "bindings/BindingSupport.h"
#include "engine/script/EngineBindings.h"
#include "host/HostState.h"
#include "host/XEventCenter.h"
