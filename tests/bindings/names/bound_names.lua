-- The table of bound names of the Quarnel module, in the order in which tolua_Quarnel_open
-- registers them. Read by ../bound_names.lua (the walk through the real library) and by the
-- documentation checks.
--
--   class:    type (native type name, when it is not the Lua name), base (Lua class name; nil for none), collector, tracked (pushed with identity
--             tracking), members ("name/N": N overloaded forms; ".call" is the call form) and
--             fields (readonly ones listed again in `readonly`).
--   functions: free functions ("name/N" for N forms).
--   constants: "name=value" for each global constant, in order.
--
-- The engine's node carries colour and opacity itself, so "node with colour and opacity" is Node.

local function class(name, t) t.kind, t.name = "class", name return t end
local function funcs(list) return { kind = "functions", list = list } end
local function consts(list) return { kind = "constants", list = list } end -- "name=value ..."

local order = {
  class("XAnimateObject", { base = "Object", collector = true, tracked = true,
    members = "new new_local .call",
    fields = "FrameCount Width Height Fps duration delayTime" }),
  class("XAnimateLoader", { base = nil, collector = true, tracked = false,
    members = "new new_local .call delete sharedAnimateLoader load unload get getAnimationInfo setAnimation removeAnimation addAnimationInfo" }),
  class("XAnimationSprite", { base = "Sprite", collector = false, tracked = true,
    members = "create init onEnter onExit setAnchorPoint/2 setAnimation setCompleteCallback getCurAnimationName getDuration registerCallbackOnFrame unregisterCallbackOnFrame isDone run stop" }),
  funcs("writeFile nodeIsEqual resetActionMoveTo/2 resetActionScaleTo resetActionScaleBy resetActionMoveBy/2 resetActionSequence resetActionShake resetActionBlink resetActionProgressTo resetActionRotateBy resetActionRotateTo resetProgressTimerPercentage resetBezierTo resetDelayTime setDisplayImageForSprite cacheImage/2 enableSound disableSound playBackgroundSound playSound pauseBackgroundMusic resumeBackgroundMusic stopBackGroundMusic isBackgroundPlaying createMoveBy createMoveTo createBezierTo decodeImageData isTouch registLuaGCMethod getTextureWidth getTextureHeight createDirectory executeGlobalLuaFunction getDeviceManufacturer getDeviceModel getSdk getADBannerHeight freeReadBuffer setLinuxRootPath setPvrEncryptionKey setDeviceScreenSize getDeviceWidth getDeviceHeight setScissorInPoints getControlDown getAltDown getShiftDown getMousePositionX getMousePositionY engineIsEditor engineSetEditor getNumberLength createStroke addTargetedDelegate removeTargetedDelegate pauseNodeSchedulerAndActions resumeNodeSchedulerAndActions maskedSpriteWithSprite getThreadId setShaderProgram isClickedOnNonTransparent isPathExists"),
  class("XShake", { base = "ActionInterval", collector = false, tracked = false,
    members = "create createWithStrength initWithDuration" }),
  class("XLineShape", { base = "Node", collector = false, tracked = false,
    members = "create pushPoint pointCount popPoint setOffsetX setScaleY" }),
  class("NineSliceSprite", { base = "Node", collector = false, tracked = true,
    members = "setContentSize/2 setPreferredSize/2 visit init initWithBatchNode/2 initWithFile/4 create/5 createWithSpriteFrame/2 createWithSpriteFrameName/2 createWithBatchNode initWithSpriteFrame/2 initWithSpriteFrameName/2 resizableSpriteWithCapInsets setOpacityModifyRGB isOpacityModifyRGB setOpacity setColor updateWithBatchNode setSpriteFrame setCentreRepeate getSpriteFrame" }),
  consts([[kScrollViewDirectionNone=-1 kScrollViewDirectionHorizontal=0 kScrollViewDirectionVertical=1
           kScrollViewDirectionBoth=2]]),
  class("ScrollView", { base = "Layer", collector = true, tracked = true,
    members = "new new_local .call delete create/2 setContentOffset setContentOffsetInDuration setZoomScale/2 isNodeVisible pause resume isDragging isTouchMoved isBounceable setBounceable setViewSize getContainer setContainer getDirection setDirection getDelegate setDelegate setContentSize/2 scrollDidScroll updateInset isClippingToBounds setClippingToBounds addChild setTouchEnabled registerScriptMoveStartCallback registerScriptMoveCallback registerScriptEndCallBack deaccelerateScrolling stopScrolling getContentOffset getViewRect" }),
  class("XEventCenter", { base = "Node", collector = true, tracked = true,
    members = "sharedEventCenter new new_local .call delete registerGoToBackgroundEvent registerGoToForegroundEvent" }),
  class("XScrollLayer", { base = "Layer", collector = false, tracked = false,
    members = "create initWithLayers getTotalPages getCurrentPage moveToPage registerScriptMoveCompleteCallback registerScriptMoveStartCallback" }),
  class("XToonCloud", { base = "ParticleSystemQuad", collector = true, tracked = false,
    members = "new new_local .call delete create updateParticleSize updateParticleSpeed" }),
  class("XScaleDirectorDelegate", { base = "DirectorDelegate", collector = false, tracked = false,
    members = "create updateProjection" }),
  funcs("updateDirectorScaleFactor"),
  class("CTextField", { base = "TextFieldTTF", collector = true, tracked = false,
    members = "new new_local .call delete onEnter create onTextFieldAttachWithIME onTextFieldDetachWithIME onTextFieldInsertText onTextFieldDeleteBackward insertText deleteBackward openIME closeIME setPswText" }),
  funcs("getCTypeMemorySize"),
  consts([[kXResourceType_Plist=0 kXResourceType_Picture=1 kXResourceType_Animation=2
           kXResourceType_Sound=3 kXResourceType_Music=4]]),
  class("XResourceObject", { base = "Object", collector = false, tracked = false,
    members = "", fields = "path type format" }),
  class("XResourceLoader", { base = "Object", collector = true, tracked = false,
    members = "sharedResourceLoader new new_local .call delete loadResource" }),
  funcs("makeResource"),
  consts([[kXHTTPRequestMethodGET=0 kXHTTPRequestMethodPOST=1 kXHTTPRequestAcceptEncodingIdentity=0
           kXHTTPRequestAcceptEncodingGzip=1 kXHTTPRequestAcceptEncodingDeflate=2 kXHTTPRequestStateIdle=0
           kXHTTPRequestStateCleared=1 kXHTTPRequestStateInProgress=2 kXHTTPRequestStateCompleted=3
           kXHTTPRequestStateCancelled=4 kXHTTPRequestStateFailed=5]]),
  class("XHTTPRequest", { base = "Object", collector = false, tracked = true,
    members = "createWithUrl setRequestUrl getRequestUrl addRequestHeader addPOSTValue setPOSTData addFormFile addFormContents setCookieString getCookieString setAcceptEncoding setTimeout setNetWorkTimeout setMaxBodySize getMaxBodySize start cancel getState getResponseStatusCode getResponseHeadersString getResponseString getResponseData getResponseDataLength saveResponseData getErrorCode getErrorMessage setHttpProxy" }),
  consts("kTableViewFillTopDown=0 kTableViewFillBottomUp=1"),
  class("TableViewDelegate", { base = "ScrollViewDelegate", collector = false, tracked = false,
    members = "tableCellTouched tableCellHighlight tableCellUnhighlight tableCellWillRecycle" }),
  class("TableViewDataSource", { base = nil, collector = true, tracked = false,
    members = "delete tableCellSizeForIndex cellSizeForTable tableCellAtIndex numberOfCellsInTableView" }),
  class("TableView", { base = "ScrollView", collector = true, tracked = false,
    members = "new new_local .call delete create/2 getDataSource setDataSource getDelegate setDelegate setVerticalFillOrder getVerticalFillOrder initWithViewSize updateCellAtIndex insertCellAtIndex removeCellAtIndex reloadData dequeueCell cellAtIndex scrollViewDidScroll scrollViewDidZoom touchBegan touchMoved touchEnded touchCancelled _updateContentSize",
    fields = "__ScrollViewDelegate__", readonly = "__ScrollViewDelegate__" }),
  consts([[kKeyboardReturnTypeDefault=0 kKeyboardReturnTypeDone=1 kKeyboardReturnTypeSend=2
           kKeyboardReturnTypeSearch=3 kKeyboardReturnTypeGo=4 kEditBoxInputModeAny=0
           kEditBoxInputModeEmailAddr=1 kEditBoxInputModeNumeric=2 kEditBoxInputModePhoneNumber=3
           kEditBoxInputModeUrl=4 kEditBoxInputModeDecimal=5 kEditBoxInputModeSingleLine=6
           kIputPosTopNoChange=0 kIputPosBottomChange=1 kEditBoxInputFlagPassword=0
           kEditBoxInputFlagSensitive=1 kEditBoxInputFlagInitialCapsWord=2
           kEditBoxInputFlagInitialCapsSentence=3 kEditBoxInputFlagInitialCapsAllCharacters=4]]),
  class("EditBox", { base = "Layer", collector = false, tracked = true,
    members = "create registerScriptEditBoxHandler addEditBoxEventListener unregisterScriptEditBoxHandler removeEditBoxEventListener setInputMode setMaxLength getMaxLength setInputFlag setReturnType getReturnType setBackground getBackground setBackgroundColor setBackgroundOpacity showBackground setText getText getImeHeight setInputPosType" }),
  consts([[kControlEventTouchDown=1 kControlEventTouchDragInside=2 kControlEventTouchDragOutside=4
           kControlEventTouchDragEnter=8 kControlEventTouchDragExit=16 kControlEventTouchUpInside=32
           kControlEventTouchUpOutside=64 kControlEventTouchCancel=128 kControlEventValueChanged=256
           kControlStateNormal=1 kControlStateHighlighted=2 kControlStateDisabled=4 kControlStateSelected=8]]),
  class("Control", { base = "Layer", collector = false, tracked = false,
    members = "getState setEnabled isEnabled setSelected isSelected setHighlighted isHighlighted hasVisibleParents isOpacityModifyRGB setOpacityModifyRGB sendActionsForControlEvents addHandleOfControlEvent removeHandleOfControlEvent" }),
  class("ControlButton", { base = "Control", collector = false, tracked = false,
    members = "getCurrentTitle getCurrentTitleColor doesAdjustBackgroundImage setAdjustBackgroundImage getTitleLabel getBackgroundSprite getPreferredSize setPreferredSize getZoomOnTouchDown getLabelAnchorPoint isPushed getVerticalMargin getHorizontalOrigin setMargins create/4 getTitleForState setTitleForState getTitleColorForState setTitleColorForState getTitleLabelForState setTitleLabelForState setTitleTTFForState getTitleTTFForState setTitleTTFSizeForState getTitleTTFSizeForState setTitleBMFontForState getTitleBMFontForState getBackgroundSpriteForState setBackgroundSpriteForState setBackgroundSpriteFrameForState" }),
  class("ControlSwitch", { base = "Control", collector = false, tracked = false,
    members = "create/2 setOn/2 isOn hasMoved" }),
  class("RGBA", { base = nil, collector = true, tracked = false, members = "", fields = "r g b a" }),
  class("HSV", { base = nil, collector = true, tracked = false, members = "", fields = "h s v" }),
  class("ControlUtils", { base = nil, collector = false, tracked = false,
    members = "HSVfromRGB RGBfromHSV RectUnion" }),
  class("Bone", { base = "Node", collector = true, tracked = true,
    members = "create/2 new new_local .call delete init/2 addDisplay/2 removeDisplay changeDisplayByIndex changeDisplayByName changeDisplayWithIndex changeDisplayWithName addChildBone setParentBone getParentBone removeFromParent removeChildBone update updateDisplayedColor updateDisplayedOpacity setColor setOpacity updateColor updateZOrder setZOrder getTween setTransformDirty isTransformDirty setBlendFunc getBlendFunc setBlendDirty isBlendDirty nodeToArmatureTransform nodeToWorldTransform getDisplayRenderNode getDisplayRenderNodeType getColliderBodyList setBoneData getBoneData setArmature getArmature setIgnoreMovementBoneData getIgnoreMovementBoneData getWorldInfo" }),
  class("Armature", { base = "Node", collector = true, tracked = true,
    members = "create/3 new new_local .call delete init/3 addBone getBone changeBoneParent removeBone getBoneDic boundingBox getCascadeBoundingBox getBoneAtPoint visit update draw nodeToParentTransform onEnter onExit updateOffsetPoint setBlendFunc getBlendFunc setAnimation getAnimation getTexureAtlasWithTexture connectMovementEventSignal disconnectMovementEventSignal setFlipX setFlipY setArmatureData getArmatureData",
    fields = "__BlendProtocol__", readonly = "__BlendProtocol__" }),
  consts("START=0 COMPLETE=1 LOOP_COMPLETE=2"),
  class("ArmatureAnimation", { base = "ProcessBase", collector = true, tracked = true,
    members = "create new new_local .call delete init setSpeedScale getSpeedScale play playWithIndex playWithNames playWithIndexes playWithArray playWithIndexArray gotoAndPlay gotoAndPause pause resume stop getMovementCount update getCurrentMovementID getUserObject setUserObject getScriptObjectDict setScriptObjectDict setAnimationData getAnimationData" }),
  class("ArmatureDataManager", { base = "Object", collector = false, tracked = true,
    members = "sharedArmatureDataManager purge init addArmatureData getArmatureData removeArmatureData addAnimationData getAnimationData removeAnimationData addTextureData getTextureData removeTextureData addArmatureFileInfo/2 addArmatureFileInfoAsync/2 removeArmatureFileInfo addSpriteFrameFromFile isAutoLoadSpriteFile getArmatureDatas getAnimationDatas getTextureDatas" }),
  class("ArmatureData", { base = "Object", collector = true, tracked = false,
    members = "new new_local .call delete init addBoneData getBoneData getContentScale" }),
  class("AnimationData", { base = "Object", collector = true, tracked = true,
    members = "new new_local .call delete addMovement getMovement getMovementCount getMovementNames" }),
  class("TextureData", { base = "Object", collector = true, tracked = false,
    members = "new new_local .call delete init addContourData getContourData",
    fields = "height width pivotX pivotY name" }),
  class("vector_string_", { type = "vector<string>", base = nil, collector = true, tracked = false,
    members = "clear size .geti/2 .seti push_back new new_local .call delete" }),
  class("ArmatureBatchNode", { base = "Node", collector = true, tracked = false,
    members = "create new new_local .call delete init addChild/3 removeChild visit draw getTexureAtlasWithTexture" }),
  class("XCompress", { base = "Object", collector = true, tracked = false,
    members = "getInstance new new_local .call delete unCompressFileAsync unCompressFile" }),
}

return {
  order = order,

  pending = {},

  -- Engine objects that the table pushes plainly but that this library pushes with identity
  -- tracking: the engine frees them when nothing holds them (an action that has run, a node
  -- removed from the scene), and a plain userdata would then point at freed memory. Tracked, the
  -- userdata is cleared and a later call raises "invalid 'self'".
  trackedForSafety = { XShake = true, XLineShape = true, XScrollLayer = true, XToonCloud = true,
                       CTextField = true, TableView = true, Control = true, ControlButton = true,
                       ControlSwitch = true, XCompress = true },
}
