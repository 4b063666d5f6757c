-- Types whose objects are pushed to Lua with identity tracking, in every binding module: one
-- userdata per engine object, cleared when the object dies. Every other user type is pushed plainly.
-- `interfaces` lists the polymorphic types that are no engine objects but may be bases of one
-- (delegates, data sources): their pushes are plain, and forgotten when the object they belong to
-- dies.
return {
  interfaces = {"ScrollViewDelegate", "TableViewDelegate", "TableViewDataSource", "DirectorDelegate"},
  "Object", "Node", "Scene", "Layer", "Array", "Dictionary", "String", "Director", "Scheduler",
  "ActionManager", "NotificationCenter", "Action", "FiniteTimeAction", "ActionInterval", "MoveBy",
  "MoveTo", "ScaleTo", "ScaleBy", "RotateTo", "RotateBy", "Blink", "DelayTime", "Sequence",
  "Spawn", "Repeat", "RepeatForever", "BezierBy", "BezierTo", "ActionInstant", "CallFunc", "Show",
  "Hide", "Place", "RemoveSelf", "Touch", "TouchDispatcher", "Image", "Texture2D", "TextureCache",
  "ShaderProgram", "ShaderCache", "SpriteFrame", "SpriteFrameCache", "AnimationFrame", "Animation",
  "AnimationCache", "Sprite", "SpriteBatchNode", "LayerColor", "RenderTexture", "ParticleSystem",
  "ParticleSystemQuad", "DrawNode", "ClippingRectangleNode", "ClippingNode", "LayerGradient",
  "MenuItem", "MenuItemSprite", "MenuItemLabel", "MenuItemImage", "MenuItemToggle", "Menu", "TransitionScene",
  "TransitionFade", "TransitionMoveIn", "TransitionSlideIn", "TransitionCrossFade", "MotionStreak",
  "XAnimateObject", "XAnimationSprite", "XEventCenter", "XHTTPRequest", "XLineShape", "XToonCloud",
  "LabelTTF", "LabelBMFont", "TextFieldTTF", "NineSliceSprite", "EditBox", "ScrollView", "TableViewCell",
  "ReverseTime", "Speed", "ActionEase", "EaseRateAction", "EaseElastic", "EaseIn", "EaseOut", "EaseInOut",
  "EaseSineIn", "EaseSineOut", "EaseSineInOut", "EaseExponentialIn", "EaseExponentialOut", "EaseExponentialInOut", "EaseBackIn", "EaseBackOut",
  "EaseBackInOut", "EaseBounceIn", "EaseBounceOut", "EaseBounceInOut", "EaseElasticIn", "EaseElasticOut", "EaseElasticInOut", "FadeTo",
  "FadeIn", "FadeOut", "TintTo", "TintBy", "ToggleVisibility", "FlipX", "FlipY", "Follow",
  "Animate", "ProgressTo", "ProgressFromTo", "ProgressTimer",
  "XScrollLayer", "CTextField", "Control", "ControlButton", "ControlSwitch", "XShake", "XCompress", "TableView",
  "Bone", "Armature", "ArmatureAnimation", "ArmatureDataManager", "AnimationData",
}
