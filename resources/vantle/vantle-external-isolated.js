// The client's half of "external", in an isolated script world that page scripts cannot
// reach. An EditSubscriptions request from the page's world becomes a prompt that the
// client's page answers itself, once the preferences have closed; a prompt holds the page's
// script until it is answered. VANTLE_EXTERNAL_TOKEN names this client's bridge.
(function () {
    "use strict";

    var TOKEN = VANTLE_EXTERNAL_TOKEN;

    window.addEventListener("vantle-external-edit", function (event) {
        var mfgr = typeof event.detail === "string" ? event.detail : "";
        window.prompt("vantle-external:EditSubscriptions?token=" + encodeURIComponent(TOKEN) +
                      "&mfgr=" + encodeURIComponent(mfgr), "");
    });
})();
