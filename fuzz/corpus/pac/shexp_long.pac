function FindProxyForURL(u, h) {
  var t = new Array(400001).join('a');
  if (shExpMatch(t, '*' + new Array(200001).join('a') + 'b')) return 'PROXY a:1';
  if (shExpMatch(t, '*' + new Array(200001).join('a') + 'b*')) return 'PROXY b:1';
  if (shExpMatch(t, '*' + new Array(100001).join('a?') + 'b*')) return 'PROXY c:1';
  return 'DIRECT';
}
