// Music and sound effects of the host's engine-support class (org/quarnel/lib/QuarnelEngineSupport)
// in the page, through Web Audio. Effects are decoded once per file (decodeAudioData) and played
// as buffer sources with their pitch (the playback rate), pan (a stereo panner) and gain; the music
// streams from a media element through a media-element source. Everything goes through one master
// gain into the context's output (module.quarnelHost.audio.master, where a page or a test can listen).
// Browsers start a page's sound only after a user gesture: the context is resumed, and music that
// was asked for meanwhile starts, at the first touch, click or key.
(function () {
  "use strict";
  const host = Module.quarnelHost;

  const audio = {
    context: null,
    master: null,
    musicGain: null,
    effectsGain: null,
    buffers: new Map(),  // path -> Promise of an AudioBuffer
    effects: new Map(),  // id -> playing or paused effect
    nextId: 1,
    music: null,         // { element, url, playing }
    musicVolume: 1,
    effectsVolume: 1,
  };
  host.audio = audio;

  function clamp(v, lo, hi) { return Math.min(hi, Math.max(lo, +v || 0)); }

  function context() {
    if (audio.context) return audio.context;
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) throw new Error("this browser has no Web Audio");
    const ctx = new Context();
    audio.context = ctx;
    audio.master = ctx.createGain();
    audio.master.connect(ctx.destination);
    audio.musicGain = ctx.createGain();
    audio.musicGain.gain.value = audio.musicVolume;
    audio.musicGain.connect(audio.master);
    audio.effectsGain = ctx.createGain();
    audio.effectsGain.gain.value = audio.effectsVolume;
    audio.effectsGain.connect(audio.master);
    return ctx;
  }
  audio.ensureContext = context;

  host.onGesture.push(function () {
    if (audio.context && audio.context.state === "suspended") audio.context.resume();
    const m = audio.music;
    if (m && m.playing && m.element.paused) m.element.play().catch(function () {});
  });

  function decode(path) {
    if (audio.buffers.has(path)) return audio.buffers.get(path);
    const bytes = host.readFile(path);
    let promise;
    if (!bytes) promise = Promise.reject(new Error("cannot read " + path));
    else promise = context().decodeAudioData(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length));
    promise.catch(function (e) {
      host.log("audio: " + path + ": " + (e && e.message ? e.message : e));
      audio.buffers.delete(path);
    });
    audio.buffers.set(path, promise);
    return promise;
  }

  // Starts (or resumes) an effect at its offset into the buffer, in seconds.
  function startEffect(effect) {
    const ctx = context();
    const source = ctx.createBufferSource();
    source.buffer = effect.buffer;
    source.loop = effect.loop;
    source.playbackRate.value = effect.pitch;
    const panner = ctx.createStereoPanner();
    panner.pan.value = effect.pan;
    const gain = ctx.createGain();
    gain.gain.value = effect.gain;
    source.connect(panner);
    panner.connect(gain);
    gain.connect(audio.effectsGain);
    source.onended = function () {
      if (effect.source === source && !effect.paused) audio.effects.delete(effect.id);
    };
    effect.source = source;
    effect.startedAt = ctx.currentTime;
    source.start(0, effect.offset % effect.buffer.duration);
  }

  function pauseOne(effect) {
    if (effect.paused || effect.stopped) return;
    effect.paused = true;
    if (!effect.source) return; // still decoding: it starts paused
    const played = (audio.context.currentTime - effect.startedAt) * effect.pitch;
    effect.offset = (effect.offset + played) % effect.buffer.duration;
    effect.source.stop();
    effect.source = null;
  }

  function resumeOne(effect) {
    if (!effect.paused || effect.stopped) return;
    effect.paused = false;
    if (effect.buffer) startEffect(effect);
  }

  function stopOne(effect) {
    effect.stopped = true;
    if (effect.source) effect.source.stop();
    effect.source = null;
    audio.effects.delete(effect.id);
  }

  function musicType(path) {
    const e = /\.([^./]+)$/.exec(path);
    const t = { ogg: "audio/ogg", mp3: "audio/mpeg", wav: "audio/wav", m4a: "audio/mp4", aac: "audio/aac", flac: "audio/flac" };
    return (e && t[e[1].toLowerCase()]) || "application/octet-stream";
  }

  function dropMusic() {
    const m = audio.music;
    if (!m) return;
    m.element.pause();
    m.source.disconnect();
    URL.revokeObjectURL(m.url);
    audio.music = null;
  }

  function playMusic(path, loop) {
    dropMusic();
    const bytes = host.readFile(path);
    if (!bytes) {
      host.log("audio: cannot read the music " + path);
      return;
    }
    const ctx = context();
    const url = URL.createObjectURL(new Blob([bytes], { type: musicType(path) }));
    const element = new Audio();
    element.src = url;
    element.loop = !!loop;
    const source = ctx.createMediaElementSource(element);
    source.connect(audio.musicGain);
    const m = { element: element, url: url, source: source, playing: true, path: path };
    element.addEventListener("ended", function () { if (audio.music === m && !element.loop) m.playing = false; });
    audio.music = m;
    // Before the first gesture the browser refuses: the gesture starts it.
    element.play().catch(function () {});
  }

  const support = host.classes["org/quarnel/lib/QuarnelEngineSupport"] ||
    (host.classes["org/quarnel/lib/QuarnelEngineSupport"] = {});

  Object.assign(support, {
    playBackgroundMusic: function (path, loop) { playMusic(path, loop); },
    // The extra argument is the device host's own; the page plays the path.
    playPathBackgroundMusic: function (path, extra, loop) { playMusic(path, loop); },
    stopBackgroundMusic: function (release) {
      const m = audio.music;
      if (!m) return;
      if (release) {
        dropMusic();
        return;
      }
      m.element.pause();
      m.element.currentTime = 0;
      m.playing = false;
    },
    pauseBackgroundMusic: function () {
      const m = audio.music;
      if (m && m.playing) {
        m.element.pause();
        m.playing = false;
      }
    },
    resumeBackgroundMusic: function () {
      const m = audio.music;
      if (m && !m.playing) {
        m.playing = true;
        m.element.play().catch(function () {});
      }
    },
    rewindBackgroundMusic: function () {
      const m = audio.music;
      if (!m) return;
      m.element.currentTime = 0;
      if (!m.playing) {
        m.playing = true;
        m.element.play().catch(function () {});
      }
    },
    isBackgroundMusicPlaying: function () { return !!(audio.music && audio.music.playing); },
    getBackgroundMusicVolume: function () { return audio.musicVolume; },
    setBackgroundMusicVolume: function (volume) {
      audio.musicVolume = clamp(volume, 0, 1);
      if (audio.musicGain) audio.musicGain.gain.value = audio.musicVolume;
    },

    playEffect: function (path, loop, pitch, pan, gain) {
      const effect = { id: audio.nextId++, path: path, loop: !!loop, pitch: pitch > 0 ? pitch : 1,
        pan: clamp(pan, -1, 1), gain: Math.max(0, +gain || 0), buffer: null, source: null, offset: 0,
        paused: false, stopped: false, startedAt: 0 };
      audio.effects.set(effect.id, effect);
      decode(path).then(function (buffer) {
        if (effect.stopped) return;
        effect.buffer = buffer;
        if (!effect.paused) startEffect(effect);
      }, function () { audio.effects.delete(effect.id); });
      return effect.id;
    },
    pauseEffect: function (id) { const e = audio.effects.get(id); if (e) pauseOne(e); },
    pauseAllEffects: function () { audio.effects.forEach(pauseOne); },
    resumeEffect: function (id) { const e = audio.effects.get(id); if (e) resumeOne(e); },
    resumeAllEffects: function () { audio.effects.forEach(resumeOne); },
    stopEffect: function (id) { const e = audio.effects.get(id); if (e) stopOne(e); },
    stopAllEffects: function () { Array.from(audio.effects.values()).forEach(stopOne); },
    preloadEffect: function (path) { decode(path); },
    unloadEffect: function (path) { audio.buffers.delete(path); },
    getEffectsVolume: function () { return audio.effectsVolume; },
    setEffectsVolume: function (volume) {
      audio.effectsVolume = clamp(volume, 0, 1);
      if (audio.effectsGain) audio.effectsGain.gain.value = audio.effectsVolume;
    },
  });
})();
