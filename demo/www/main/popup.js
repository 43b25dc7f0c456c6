// The popup of the main page: it reads its question from its start-up data (the popup's whole command), posts
// two answers to its opener one right after the other, and closes itself.

// Events for the window fall through to the opener (the last result is not 1), but every page takes them.
function OnCorvaneEvent(name, data) {
    console.log("popup: event " + name + " " + JSON.stringify(data));
    return 0;
}

function hex(status) {
    return "0x" + (status >>> 0).toString(16);
}

window.onload = function () {
    // Events for the window are not this page's: they fall through to the opener.
    window.external.extSetLastResult(0);
    window.external.extSetWindowSize(520, 220);
    window.external.extCenterWindow();

    var command = {};
    try {
        command = JSON.parse(window.external.extPeekUserdata()) || {};
    } catch (e) {
        command = {};
    }
    var data = command.ID_DATA_UIFRMWRK_USERDATA || {};
    document.getElementById("question").textContent = data.question || "(no question)";

    var first = window.external.extPostDataToParentWindow(JSON.stringify({ seq: 1, answer: "yes" }));
    var second = window.external.extPostDataToParentWindow(JSON.stringify({ seq: 2, files: 2 }));
    document.getElementById("post1").textContent = "{\"seq\":1,\"answer\":\"yes\"} -> " + hex(first);
    document.getElementById("post2").textContent = "{\"seq\":2,\"files\":2} -> " + hex(second);
    console.log("popup: posted twice, statuses " + hex(first) + " " + hex(second));
    setTimeout(function () { window.external.extClose(); }, 600);
};
