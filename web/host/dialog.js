// The host's text-entry dialog (showEditTextDialog of the engine-support class) as a DOM input over
// the canvas. Its arguments: the title (shown as the placeholder and the label), the content (the
// text to edit), the input mode (0 any text: several lines; 1 e-mail, 2 numeric, 3 phone, 4 address,
// 5 decimal; 6 one line), the input flag (0 password, 1 sensitive, 2 initial capitals of words,
// 3 of sentences, 4 all capitals), the return type (the Enter key's label: 0 default, 1 done,
// 2 send, 3 search, 4 go), the maximum length (0 or less: none) and the input position (0 at the
// top, 1 at the bottom). Enter (or OK) answers the typed text, Escape (or Cancel) the content
// unchanged, as the other hosts' dialogs do; the keyboard height is reported while it is open (what
// the page's viewport lost, in canvas pixels) and 0 when it closes. The page's keys stay in the input.
(function () {
  "use strict";
  const host = Module.quarnelHost;
  const dialog = { open: null, last: null };
  host.dialog = dialog;

  function canvasElement() {
    return Module.canvas || document.getElementById("quarnel-canvas");
  }

  function keyboardHeight(canvas) {
    const v = window.visualViewport;
    if (!v) return 0;
    const lost = Math.max(0, window.innerHeight - v.height);
    const box = canvas.getBoundingClientRect();
    return Math.round(lost * (box.height > 0 ? canvas.height / box.height : 1));
  }

  function close(answer) {
    const open = dialog.open;
    if (!open) return;
    dialog.open = null;
    open.layer.remove();
    if (window.visualViewport) window.visualViewport.removeEventListener("resize", open.resize);
    Module.ccall("quarnel_web_dialog_result", null, ["string"], [answer]);
    Module._quarnel_web_keyboard_height(0);
    const canvas = canvasElement();
    if (canvas && canvas.focus) canvas.focus();
  }

  function show(title, content, inputMode, inputFlag, returnType, maxLength, inputPosType) {
    if (dialog.open) close(dialog.open.content); // one dialog at a time: the earlier one keeps its text
    const canvas = canvasElement();
    const box = canvas.getBoundingClientRect();
    const layer = document.createElement("div");
    layer.id = "quarnel-dialog";
    layer.style.cssText = "position:fixed;z-index:10;box-sizing:border-box;padding:8px;display:flex;gap:6px;" +
      "align-items:center;background:rgba(20,20,28,0.92);font:16px sans-serif;color:#eee;" +
      "left:" + box.left + "px;width:" + box.width + "px;" +
      (inputPosType === 1 ? "top:" + Math.max(0, box.bottom - 56) + "px;" : "top:" + box.top + "px;");
    const multiLine = inputMode === 0;
    const field = document.createElement(multiLine ? "textarea" : "input");
    field.id = "quarnel-dialog-input";
    if (!multiLine) {
      field.type = inputFlag === 0 ? "password" : ({ 1: "email", 3: "tel", 4: "url" })[inputMode] || "text";
    } else {
      field.rows = 3;
    }
    field.inputMode = ({ 1: "email", 2: "numeric", 3: "tel", 4: "url", 5: "decimal" })[inputMode] || "text";
    field.autocapitalize = ({ 2: "words", 3: "sentences", 4: "characters" })[inputFlag] || "off";
    if (inputFlag === 1 || inputFlag === 0) field.autocomplete = "off";
    field.enterKeyHint = ({ 1: "done", 2: "send", 3: "search", 4: "go" })[returnType] || "enter";
    if (maxLength > 0) field.maxLength = maxLength;
    field.placeholder = title || "";
    field.setAttribute("aria-label", title || "text");
    field.value = maxLength > 0 ? (content || "").slice(0, maxLength) : (content || "");
    field.style.cssText = "flex:1;font:inherit;padding:6px;min-width:0;";
    const ok = document.createElement("button");
    ok.textContent = "OK";
    ok.id = "quarnel-dialog-ok";
    const cancel = document.createElement("button");
    cancel.textContent = "Cancel";
    cancel.id = "quarnel-dialog-cancel";
    layer.appendChild(field);
    layer.appendChild(ok);
    layer.appendChild(cancel);
    const open = { layer: layer, content: content || "", resize: null };
    ok.addEventListener("click", function () { if (dialog.open === open) close(field.value); });
    cancel.addEventListener("click", function () { if (dialog.open === open) close(open.content); });
    // Keys typed here are the dialog's, not the game's.
    ["keydown", "keyup", "keypress"].forEach(function (type) {
      layer.addEventListener(type, function (e) {
        e.stopPropagation();
        if (type !== "keydown" || dialog.open !== open) return;
        if (e.key === "Enter" && !(multiLine && e.shiftKey)) {
          e.preventDefault();
          close(field.value);
        } else if (e.key === "Escape") {
          e.preventDefault();
          close(open.content);
        }
      });
    });
    ["pointerdown", "mousedown", "touchstart"].forEach(function (type) {
      layer.addEventListener(type, function (e) { e.stopPropagation(); });
    });
    document.body.appendChild(layer);
    dialog.open = open;
    dialog.last = { title: title, content: content, inputMode: inputMode, inputFlag: inputFlag,
      returnType: returnType, maxLength: maxLength, inputPosType: inputPosType };
    field.focus();
    field.select();
    open.resize = function () {
      if (dialog.open === open) Module._quarnel_web_keyboard_height(keyboardHeight(canvas));
    };
    if (window.visualViewport) window.visualViewport.addEventListener("resize", open.resize);
    // The answer and the height come from the page's event loop, after this call, as a host's do.
    setTimeout(open.resize, 0);
  }

  const support = host.classes["org/quarnel/lib/QuarnelEngineSupport"] ||
    (host.classes["org/quarnel/lib/QuarnelEngineSupport"] = {});
  support.showEditTextDialog = show;
})();
