// The main page of the demo. In order: it shows its start-up data, asks the status program of the content
// server, waits for the "CV_NAVIGATE" data the session agent sends, opens a popup that posts data back twice,
// and closes its window once everything has come (or has failed to come in time).

var flow = { navigate: false, status: false, posts: 0, popupOpened: false, closing: false };
var eventCount = 0;

function byId(id) {
    return document.getElementById(id);
}

function setText(id, text, className) {
    var element = byId(id);
    element.textContent = text;
    if (className !== undefined)
        element.className = className;
}

function addRow(listId, label, text, className) {
    var row = document.createElement("div");
    row.className = "row";
    var name = document.createElement("span");
    name.className = "label";
    name.textContent = label;
    var value = document.createElement("span");
    value.className = "mono" + (className ? " " + className : "");
    value.textContent = text;
    row.appendChild(name);
    row.appendChild(value);
    byId(listId).appendChild(row);
}

// The flow's steps done so far (the status answer, the session agent's data, the popup's two posts), shown
// as a count and a bar.
function showProgress() {
    var done = (flow.status ? 1 : 0) + (flow.navigate ? 1 : 0) + flow.posts;
    setText("flow-count", String(done));
    setText("flow-steps", done + " of 4 steps");
    byId("flow-bar").style.width = (done * 25) + "%";
}

// Events arrive as OnCorvaneEvent(name, object).
function OnCorvaneEvent(name, data) {
    if (eventCount++ === 0)
        byId("events").innerHTML = "";
    var text = JSON.stringify(data);
    addRow("events", name, text);
    console.log("main: event " + name + " " + text);
    if (name === "CV_NAVIGATE") {
        flow.navigate = true;
        setText("state", "Scan " + (data && data.scan ? data.scan : "news") + ", threats: " +
                (data && data.threats !== undefined ? data.threats : "?"));
        next();
    } else if (name === "CV_CHILD_POSTDATA") {
        flow.posts++;
        showProgress();
        addRow("posts", "Post " + flow.posts, text, "ok");
        if (flow.posts === 2) {
            setText("popup-state", "both posts arrived, in order", "ok");
            next();
        }
    }
    return 1;
}

function showStartUpData() {
    var text = window.external.extPeekUserdata();
    setText("userdata", text === "" ? "(none)" : text);
    console.log("main: start-up data " + text);
}

// The status program runs on the content server, which asks for its access token in "Authorization". The
// token is a secret of the process: it goes into the request only, never onto the page or into the log.
function askStatusProgram() {
    var base = window.external.extGetFullURL("");
    var origin = base.replace(/^(https?:\/\/[^\/]+).*$/, "$1");
    var data = {};
    try {
        data = JSON.parse(window.external.extPeekUserdata() || "{}") || {};
    } catch (e) {
        data = {};
    }
    var url = origin + "/cgi/status.exe?view=" + encodeURIComponent(data.view || "none");
    setText("cgi-url", url);
    var request = new XMLHttpRequest();
    request.open("GET", url, true);
    request.setRequestHeader("Authorization", window.external.extGetCurrentID());
    request.timeout = 10000;
    request.onload = function () {
        var ok = request.status === 200;
        setText("cgi-status", request.status + " " + request.statusText, ok ? "ok" : "bad");
        var lines = request.responseText.replace(/\s+$/, "").split("\n");
        for (var i = 0; i < lines.length && i < 4; i++) {
            var line = document.createElement("div");
            line.textContent = lines[i];
            byId("cgi-body").appendChild(line);
        }
        console.log("main: status.exe answered " + request.status + ": " + lines.join(" | "));
        flow.status = true;
        next();
    };
    request.onerror = request.ontimeout = function () {
        setText("cgi-status", "no answer", "bad");
        console.error("main: status.exe did not answer");
        flow.status = true;
        next();
    };
    request.send();
}

function openPopup() {
    flow.popupOpened = true;
    setText("popup-state", "open, waiting for its posts", "wait");
    console.log("main: opening the popup");
    window.external.extOpenNewPage("/main/popup.html", JSON.stringify({ question: "Quarantine 2 files?" }));
}

function closeWindow(why) {
    if (flow.closing)
        return;
    flow.closing = true;
    setText("footer", "Flow done (" + why + "): closing.");
    console.log("main: closing (" + why + ")");
    // A moment for the last paint, then the window goes.
    setTimeout(function () { window.external.extClose(); }, 1200);
}

// Moves the flow on: the popup opens once the status answer and the "CV_NAVIGATE" data are in (an open popup
// would be offered the event first), and the window closes when the popup has posted twice.
function next() {
    showProgress();
    if (!flow.popupOpened && flow.status && flow.navigate)
        openPopup();
    else if (flow.posts === 2)
        closeWindow("complete");
}

window.onload = function () {
    window.external.extSetTaskBarName("Corvane");
    setText("state", "Protection is on");
    showStartUpData();
    askStatusProgram();
    // Whatever does not come, the demo still ends.
    setTimeout(function () {
        if (!flow.navigate) {
            console.warn("main: no CV_NAVIGATE data came");
            flow.navigate = true;
            next();
        }
    }, 5000);
    setTimeout(function () { closeWindow("timed out"); }, 20000);
};
