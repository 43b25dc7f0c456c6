var n = 0;
Object.defineProperty(this, 'FindProxyForURL', { get: function () { if (n++) for (;;) {} return function () { return 'DIRECT'; }; } });
