// The "external" object of Vantle's message pages, in the page's own script world.
//
// The client injects this script at document creation with the values of this load in
// place of VANTLE_EXTERNAL_VALUES. The three values are answered at once; EditSubscriptions
// hands the manufacturer code to the client's isolated script world and returns (nothing)
// once the preferences window has been closed:
//
//   if (external.AppVersion() >= 100) { ... }          // a number, or undefined
//   var version = external.AppVersionStr();             // "1.0.0", or undefined
//   var id = external.CurrentMsgId();                   // the shown message's id, or undefined
//   external.EditSubscriptions("DEMO");                 // returns when the preferences close
(function () {
    "use strict";

    var values = VANTLE_EXTERNAL_VALUES;
    var EDIT = "vantle-external-edit";

    function value(name) {
        var v = values[name];
        return v === null ? undefined : v;
    }

    var external = Object.freeze({
        EditSubscriptions: function (mfgr) {
            // Listeners run while the event is dispatched: the isolated world's one returns
            // when the client has run the preferences.
            window.dispatchEvent(new CustomEvent(EDIT, {detail: String(mfgr)}));
        },
        AppVersion: function () { return value("AppVersion"); },
        AppVersionStr: function () { return value("AppVersionStr"); },
        CurrentMsgId: function () { return value("CurrentMsgId"); }
    });
    try {
        Object.defineProperty(window, "external",
                              {value: external, writable: false, enumerable: true, configurable: false});
    } catch (e) {
        window.external = external;
    }
})();
