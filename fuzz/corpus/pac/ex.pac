var seen = 0;
function FindProxyForURLEx(url, host) { return "DIRECT"; }
function FindProxyForURL(url, host) {
  seen++;
  if (isInNetEx(dnsResolveEx(host), "10.1.0.0/16")) return sortIpAddressList("10.0.0.2;10.0.0.1");
  return getClientVersion() + " " + myIpAddressEx() + " " + isResolvableEx(host) + " " + seen;
}
