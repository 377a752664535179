// Runs inside the game's module before it starts.

// The network, as the game asks for it: the browser's online state or, when
// the browser says it is offline, whether the game's server (which served
// this page) answers. A browser that only reaches a server on the same
// machine calls itself offline.
Module.dravenkaNetwork = {
  serverAnswers: false,
  up: function () { return navigator.onLine || this.serverAnswers; },
  check: function (done) {
    var network = this;
    if (navigator.onLine) {
      if (done) done();
      return;
    }
    var controller = typeof AbortController == "function" ? new AbortController() : null;
    var timer = controller ? setTimeout(function () { controller.abort(); }, 2000) : 0;
    fetch(new URL(".", location.href), {method: "HEAD", cache: "no-store", signal: controller ? controller.signal : undefined})
      .then(function () { network.serverAnswers = true; }, function () { network.serverAnswers = false; })
      .then(function () {
        clearTimeout(timer);
        if (done) done();
      });
  }
};

// data.dat lives in /data, kept in the browser's IndexedDB: read back before
// the game starts, and saved after every write. A save asked for while one
// is under way runs when it ends, so the newest file is always saved last.
Module.dravenkaSave = (function () {
  var saving = false, again = false;
  function save() {
    saving = true;
    again = false;
    FS.syncfs(false, function (error) {
      if (error) err("the saved game could not be stored: " + error);
      saving = false;
      if (again) save();
    });
  }
  return function () {
    if (saving) again = true;
    else save();
  };
})();

Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  FS.mkdir("/data");
  FS.mount(IDBFS, {}, "/data");
  addRunDependency("saved game");
  FS.syncfs(true, function (error) {
    if (error) err("the saved game could not be read: " + error);
    removeRunDependency("saved game");
  });
  addRunDependency("network");
  Module.dravenkaNetwork.check(function () { removeRunDependency("network"); });
  setInterval(function () { Module.dravenkaNetwork.check(); }, 5000);
});

// The page's test hooks.
Module.dravenkaState = function () { return UTF8ToString(_dravenka_web_state()); };
// [x, y] of the picture that `hook` gives for `name`, or null.
function dravenkaPlace(hook, name) {
  var size = lengthBytesUTF8(name) + 1;
  var text = _malloc(size);
  stringToUTF8(name, text, size);
  var at = UTF8ToString(hook(text));
  _free(text);
  return at ? at.split(" ").map(Number) : null;
}
Module.dravenkaWhere = function (name) { return dravenkaPlace(_dravenka_web_where, name); };
Module.dravenkaDialogButton = function (answer) { return dravenkaPlace(_dravenka_web_dialog_button, answer); };
