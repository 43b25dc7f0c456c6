var n = 0;
Object.defineProperty(this, 'FindProxyForURL', { get: function () {
  if (n++) throw new Error('boom');
  return function (u, h) { return 'DIRECT'; };
} });
