// The "external" object of Vantle's message pages.
//
// Injected twice at document creation: into the page's own script world, where it defines
// window.external, and, after qwebchannel.js, into an isolated world that holds the web
// channel to the client. The two halves talk through window.postMessage, so page scripts see
// exactly four functions and never the channel or the object behind it.
//
// Every call is asynchronous and answers a Promise:
//
//   external.AppVersion().then(function (version) { ... });     // a number, or undefined
//   external.AppVersionStr().then(function (text) { ... });     // "1.0.0"
//   external.CurrentMsgId().then(function (id) { ... });        // the shown message's id
//   external.EditSubscriptions("DEMO").then(function () { ... });
//                                  // resolves once the preferences window has been closed
(function () {
    "use strict";

    var REQUEST = "vantle-external-request";
    var REPLY = "vantle-external-reply";
    var NAMES = ["EditSubscriptions", "AppVersion", "AppVersionStr", "CurrentMsgId"];

    function isOwnMessage(event, type) {
        return event.source === window && event.data !== null &&
            typeof event.data === "object" && event.data.vantleExternal === type;
    }

    if (typeof qt !== "undefined" && qt && qt.webChannelTransport) {
        // The isolated world: forward requests to the client's object and post the answers.
        var bridge = null;
        var waiting = [];

        var reply = function (id, result) {
            window.postMessage({vantleExternal: REPLY, id: id,
                                result: result === null ? undefined : result}, "*");
        };
        var call = function (request) {
            var operation = bridge[request.name];
            if (typeof operation !== "function") {
                reply(request.id, undefined);
                return;
            }
            operation.apply(bridge, request.args.concat([function (result) {
                reply(request.id, result);
            }]));
        };

        new QWebChannel(qt.webChannelTransport, function (channel) {
            bridge = channel.objects.external;
            waiting.splice(0).forEach(call);
        });

        window.addEventListener("message", function (event) {
            if (!isOwnMessage(event, REQUEST) || NAMES.indexOf(event.data.name) < 0) {
                return;
            }
            var args = event.data.name === "EditSubscriptions"
                ? [String(event.data.args && event.data.args.length ? event.data.args[0] : "")]
                : [];
            var request = {id: event.data.id, name: event.data.name, args: args};
            if (bridge === null) {
                waiting.push(request);
            } else {
                call(request);
            }
        });
        return;
    }

    // The page's world: window.external with the four operations.
    var nextId = 1;
    var pending = {};

    window.addEventListener("message", function (event) {
        if (!isOwnMessage(event, REPLY) || !Object.prototype.hasOwnProperty.call(pending, event.data.id)) {
            return;
        }
        var resolve = pending[event.data.id];
        delete pending[event.data.id];
        resolve(event.data.result === null ? undefined : event.data.result);
    });

    function request(name, args) {
        return new Promise(function (resolve) {
            var id = "r" + nextId++;
            pending[id] = resolve;
            window.postMessage({vantleExternal: REQUEST, id: id, name: name, args: args}, "*");
        });
    }

    var external = Object.freeze({
        EditSubscriptions: function (mfgr) { return request("EditSubscriptions", [String(mfgr)]); },
        AppVersion: function () { return request("AppVersion", []); },
        AppVersionStr: function () { return request("AppVersionStr", []); },
        CurrentMsgId: function () { return request("CurrentMsgId", []); }
    });
    try {
        Object.defineProperty(window, "external",
                              {value: external, writable: false, enumerable: true, configurable: false});
    } catch (e) {
        window.external = external;
    }
})();
