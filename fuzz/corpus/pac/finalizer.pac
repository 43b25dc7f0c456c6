var o = {};
if (typeof Duktape == 'object' && typeof Duktape.fin == 'function') Duktape.fin(o, function () { for (;;) {} });
function FindProxyForURL(u, h) { return 'DIRECT'; }
