// Everything the generated Quarnel module refers to.
#pragma once

#include "audio/sound_switch.h"
#include "bindings/BindingSupport.h"
#include "engine/script/EngineBindings.h"
#include "host/HostState.h"
#include "engine/render/Texture2D.h"
#include "image/decodeImageData.h"
#include "image/image_utils.h"
#include "engine/nodes/RenderTexture.h"
#include "engine/nodes/Sprite.h"
#include "engine/nodes/SpriteFrame.h"
#include "image/XResourceLoader.h"
#include "io/file_readers.h"
#include "util/number_helpers.h"
#include "host/XEventCenter.h"
#include "io/XCompress.h"
#include "net/XHTTPRequest.h"
