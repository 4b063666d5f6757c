// The device as the browser describes it: the model (getDeviceModel of the engine-support class)
// and the system version (android/os/Build$VERSION's RELEASE; SDK_INT is 0, the page is no Android
// release). The user-agent client hints give them where the browser has them (the model and the
// platform's version are asked for at once, and known a moment later); the user-agent text is read
// otherwise.
(function () {
  "use strict";
  const host = Module.quarnelHost;
  const nav = typeof navigator !== "undefined" ? navigator : {};
  const agent = nav.userAgent || "";

  // From a user-agent text: the model ("Pixel 7" of "(Linux; Android 14; Pixel 7)"; "" where the
  // browser hides it, as the reduced agent's "K") and the system's version.
  function fromAgent(agent) {
    let model = "";
    let release = "";
    let m;
    if ((m = /Android ([\d.]+)(?:;[^;)]*)*?; ([^;)]+?)(?: Build\/[^;)]*)?\)/.exec(agent))) {
      release = m[1];
      model = m[2].trim() === "K" ? "" : m[2].trim();
    } else if ((m = /Android ([\d.]+)/.exec(agent))) {
      release = m[1];
    } else if ((m = /(iPhone|iPad|iPod).*? OS (\d+[_\d]*)/.exec(agent))) {
      model = m[1];
      release = m[2].replace(/_/g, ".");
    } else if ((m = /Mac OS X (\d+[_.\d]*)/.exec(agent))) {
      release = m[1].replace(/_/g, ".");
    } else if ((m = /Windows NT ([\d.]+)/.exec(agent))) {
      release = m[1];
    } else if ((m = /CrOS \S+ ([\d.]+)/.exec(agent))) {
      release = m[1];
    }
    return { model: model, release: release };
  }

  // A browser without a device model is named by its browser and platform.
  function browserName() {
    const brands = nav.userAgentData && nav.userAgentData.brands;
    if (brands) {
      const real = brands.filter(function (b) { return !/Not.?A.?Brand/i.test(b.brand); });
      const pick = real.find(function (b) { return b.brand !== "Chromium"; }) || real[0];
      if (pick) return pick.brand + " " + pick.version;
    }
    const m = /(Firefox|Edg|OPR|Chromium|Chrome|Version)\/(\d+)/.exec(agent);
    return m ? (m[1] === "Version" ? "Safari" : m[1]) + " " + m[2] : "Browser";
  }

  function platformName() {
    if (nav.userAgentData && nav.userAgentData.platform) return nav.userAgentData.platform;
    const m = /\(([^;)]+)/.exec(agent);
    return m ? m[1] : (nav.platform || "");
  }

  host.deviceFromAgent = fromAgent;
  const device = fromAgent(agent);
  host.device = device;
  if (!device.model) device.model = browserName() + (platformName() ? " (" + platformName() + ")" : "");
  if (nav.userAgentData && nav.userAgentData.getHighEntropyValues) {
    nav.userAgentData.getHighEntropyValues(["model", "platformVersion"]).then(function (values) {
      if (values.model) device.model = values.model;
      if (values.platformVersion) device.release = values.platformVersion;
    }, function () {});
  }

  device.manufacturer = nav.vendor || (nav.userAgentData && nav.userAgentData.brands ? browserName().split(" ")[0] : "");
  host.texts.model = function () { return device.model; };
  host.texts.manufacturer = function () { return device.manufacturer; };

  const support = host.classes["org/quarnel/lib/QuarnelEngineSupport"] ||
    (host.classes["org/quarnel/lib/QuarnelEngineSupport"] = {});
  support.getDeviceModel = function () { return device.model; };
  host.fields["android/os/Build"] = { MODEL: function () { return device.model; },
    MANUFACTURER: function () { return device.manufacturer; } };
  host.fields["android/os/Build$VERSION"] = { SDK_INT: 0, RELEASE: function () { return device.release; } };
})();
