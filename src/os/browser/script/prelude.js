// The page's script runtime, run once in each page's heap before the page's own scripts. Written for
// duktape's ES5.1 with Proxy. It is called with N, the native calls of the page host, and G, the global
// object.
//
// A node has one wrapper at a time, so the same node always gives the same object (event.target ===
// element holds). Wrappers live in groups, one per tree: the document's group keeps the wrappers of
// attached nodes; a removed tree's wrappers all hang on the wrapper of its top node (and it on them), so
// they live as long as script holds any of them and then go together, and the engine frees the removed
// nodes. What belongs to a node (listeners, handlers made from attributes, expandos) lives on its wrapper.
(function (N, G) {
'use strict';
var docGroup = {};
function hidden(object, name, value) {
    Object.defineProperty(object, name, { value: value, writable: true, configurable: true, enumerable: false });
}
function def(proto, name, get, set) {
    Object.defineProperty(proto, name, { get: get, set: set, configurable: true, enumerable: true });
}
function idOf(node) {
    if (!node || typeof node.__id !== 'number' || node.__id < 0) throw new TypeError('the argument is not a node');
    return node.__id;
}
function list(items) {
    hidden(items, 'item', function (i) { return this[i] === undefined ? null : this[i]; });
    return items;
}
function leave(w, id) {
    if (docGroup[id] === w) delete docGroup[id];
    else if (w.__root) { delete w.__root.__group[id]; w.__root = null; }
}
// anchor: the wrapper of the top node of a removed tree, or null for the document.
function join(w, id, anchor) {
    if (!anchor) { docGroup[id] = w; return; }
    if (anchor === w) return;
    if (!anchor.__group) hidden(anchor, '__group', {});
    anchor.__group[id] = w;
    hidden(w, '__root', anchor);
}
function wrap(id) {
    if (id === undefined || id === null || id < 0) return null;
    var w = docGroup[id] || N.wrapper(id);
    if (w) return w;
    var kind = N.kind(id);
    w = Object.create(kind === 1 ? ElementProto : kind === 9 ? DocumentProto : kind === 3 ? TextProto : CommentProto);
    hidden(w, '__id', id);
    var root = N.adopt(id, w);
    join(w, id, root === 0 ? null : root === id ? w : wrap(root));
    return w;
}
function wrapAll(ids) {
    var out = [];
    for (var i = 0; i < ids.length; i++) out.push(wrap(ids[i]));
    return list(out);
}
function hyphenate(name) {
    if (name === 'cssFloat') return 'float';
    return name.replace(/[A-Z]/g, function (c) { return '-' + c.toLowerCase(); });
}

var NodeProto = {};
N.setFinalizer(NodeProto);
NodeProto.ELEMENT_NODE = 1; NodeProto.TEXT_NODE = 3; NodeProto.COMMENT_NODE = 8; NodeProto.DOCUMENT_NODE = 9;
def(NodeProto, 'nodeType', function () { return N.kind(this.__id); });
def(NodeProto, 'nodeName', function () {
    var k = N.kind(this.__id);
    return k === 1 ? N.tag(this.__id) : k === 3 ? '#text' : k === 9 ? '#document' : '#comment';
});
def(NodeProto, 'nodeValue', function () {
    var k = N.kind(this.__id);
    return k === 3 || k === 8 ? N.text(this.__id) : null;
}, function (v) {
    var k = N.kind(this.__id);
    if (k === 3 || k === 8) N.setText(this.__id, String(v));
});
def(NodeProto, 'data', function () { return N.text(this.__id); }, function (v) { N.setText(this.__id, String(v)); });
def(NodeProto, 'ownerDocument', function () { return wrap(0); });
def(NodeProto, 'parentNode', function () { return wrap(N.parent(this.__id)); });
def(NodeProto, 'parentElement', function () {
    var p = N.parent(this.__id);
    return p > 0 && N.kind(p) === 1 ? wrap(p) : null;
});
def(NodeProto, 'childNodes', function () { return wrapAll(N.children(this.__id, false)); });
def(NodeProto, 'children', function () { return wrapAll(N.children(this.__id, true)); });
def(NodeProto, 'childElementCount', function () { return N.children(this.__id, true).length; });
def(NodeProto, 'firstChild', function () { var c = N.children(this.__id, false); return c.length ? wrap(c[0]) : null; });
def(NodeProto, 'lastChild', function () { var c = N.children(this.__id, false); return c.length ? wrap(c[c.length - 1]) : null; });
def(NodeProto, 'firstElementChild', function () { var c = N.children(this.__id, true); return c.length ? wrap(c[0]) : null; });
def(NodeProto, 'lastElementChild', function () { var c = N.children(this.__id, true); return c.length ? wrap(c[c.length - 1]) : null; });
def(NodeProto, 'nextSibling', function () { return wrap(N.sibling(this.__id, 1, false)); });
def(NodeProto, 'previousSibling', function () { return wrap(N.sibling(this.__id, -1, false)); });
def(NodeProto, 'nextElementSibling', function () { return wrap(N.sibling(this.__id, 1, true)); });
def(NodeProto, 'previousElementSibling', function () { return wrap(N.sibling(this.__id, -1, true)); });
def(NodeProto, 'textContent', function () { return N.text(this.__id); }, function (v) { N.setText(this.__id, v === null || v === undefined ? '' : String(v)); });
NodeProto.appendChild = function (child) {
    if (!N.insert(this.__id, idOf(child), -1)) throw new Error('HierarchyRequestError: the node cannot be inserted here');
    return child;
};
NodeProto.insertBefore = function (child, reference) {
    if (!N.insert(this.__id, idOf(child), reference ? idOf(reference) : -1)) throw new Error('HierarchyRequestError: the node cannot be inserted here');
    return child;
};
NodeProto.removeChild = function (child) {
    if (!N.remove(this.__id, idOf(child))) throw new Error('NotFoundError: the node is not a child of this node');
    return child;
};
NodeProto.replaceChild = function (child, old) {
    this.insertBefore(child, old);
    return this.removeChild(old);
};
NodeProto.hasChildNodes = function () { return N.children(this.__id, false).length > 0; };
NodeProto.contains = function (other) {
    for (var n = other; n; n = n.parentNode) if (n === this) return true;
    return false;
};
NodeProto.cloneNode = function (deep) { return wrap(N.clone(this.__id, !!deep)); };
NodeProto.addEventListener = function (type, handler, options) {
    if (typeof handler !== 'function' && !(handler && typeof handler.handleEvent === 'function')) return;
    var capture = options === true || !!(options && options.capture);
    if (!this.__listeners) hidden(this, '__listeners', {});
    var byType = this.__listeners;
    var entries = byType[type] || (byType[type] = []);
    for (var i = 0; i < entries.length; i++) if (entries[i].handler === handler && entries[i].capture === capture) return;
    entries.push({ handler: handler, capture: capture });
};
NodeProto.removeEventListener = function (type, handler, options) {
    var capture = options === true || !!(options && options.capture);
    var byType = this.__listeners;
    var entries = byType && byType[type];
    if (!entries) return;
    for (var i = 0; i < entries.length; i++) {
        if (entries[i].handler === handler && entries[i].capture === capture) { entries.splice(i, 1); return; }
    }
};
NodeProto.dispatchEvent = function (event) { return dispatch(this, event); };

var ElementProto = Object.create(NodeProto);
function reflect(property, attribute) {
    def(ElementProto, property, function () { var v = N.getAttr(this.__id, attribute); return v === undefined ? '' : v; },
        function (v) { N.setAttr(this.__id, attribute, String(v)); });
}
reflect('id', 'id'); reflect('className', 'class'); reflect('title', 'title'); reflect('name', 'name');
reflect('alt', 'alt'); reflect('rel', 'rel'); reflect('target', 'target'); reflect('placeholder', 'placeholder');
reflect('htmlFor', 'for'); reflect('lang', 'lang'); reflect('dir', 'dir');
def(ElementProto, 'type', function () {
    var v = N.getAttr(this.__id, 'type');
    return v !== undefined ? v.toLowerCase() : N.tag(this.__id) === 'INPUT' ? 'text' : '';
}, function (v) { N.setAttr(this.__id, 'type', String(v)); });
['href', 'src', 'action'].forEach(function (attribute) {
    def(ElementProto, attribute, function () {
        var v = N.getAttr(this.__id, attribute);
        return v === undefined ? '' : N.resolve(v);
    }, function (v) { N.setAttr(this.__id, attribute, String(v)); });
});
['disabled', 'readOnly', 'hidden', 'required', 'multiple', 'autofocus'].forEach(function (property) {
    var attribute = property.toLowerCase();
    def(ElementProto, property, function () { return N.getAttr(this.__id, attribute) !== undefined; },
        function (v) { if (v) N.setAttr(this.__id, attribute, ''); else N.removeAttr(this.__id, attribute); });
});
def(ElementProto, 'tagName', function () { return N.tag(this.__id); });
def(ElementProto, 'innerHTML', function () { return N.html(this.__id, false); }, function (v) { N.setHtml(this.__id, v === null || v === undefined ? '' : String(v)); });
def(ElementProto, 'outerHTML', function () { return N.html(this.__id, true); });
def(ElementProto, 'innerText', function () { return N.text(this.__id); }, function (v) { N.setText(this.__id, String(v)); });
def(ElementProto, 'style', function () {
    if (this.__style) return this.__style;
    var self = this;
    var style = new Proxy({}, {
        get: function (t, key) {
            if (typeof key !== 'string') return undefined;
            if (key === 'cssText') { var v = N.getAttr(self.__id, 'style'); return v === undefined ? '' : v; }
            if (key === 'getPropertyValue') return function (p) { return N.style(self.__id, String(p)); };
            if (key === 'setProperty') return function (p, v) { N.setStyle(self.__id, String(p), v === null || v === undefined ? '' : String(v)); };
            if (key === 'removeProperty') return function (p) { var old = N.style(self.__id, String(p)); N.setStyle(self.__id, String(p), ''); return old; };
            return N.style(self.__id, hyphenate(key));
        },
        set: function (t, key, v) {
            if (key === 'cssText') N.setAttr(self.__id, 'style', String(v));
            else N.setStyle(self.__id, hyphenate(String(key)), v === null || v === undefined ? '' : String(v));
            return true;
        }
    });
    hidden(this, '__style', style);
    return style;
});
def(ElementProto, 'classList', function () {
    var self = this;
    function names() { var c = N.getAttr(self.__id, 'class'); return c ? c.split(/\s+/).filter(function (s) { return s.length > 0; }) : []; }
    function save(l) { N.setAttr(self.__id, 'class', l.join(' ')); }
    return {
        add: function () { var l = names(); for (var i = 0; i < arguments.length; i++) if (l.indexOf(String(arguments[i])) < 0) l.push(String(arguments[i])); save(l); },
        remove: function () { var l = names(); for (var i = 0; i < arguments.length; i++) { var k = l.indexOf(String(arguments[i])); if (k >= 0) l.splice(k, 1); } save(l); },
        toggle: function (name, force) {
            var l = names(); name = String(name); var k = l.indexOf(name);
            var on = force === undefined ? k < 0 : !!force;
            if (on && k < 0) l.push(name);
            if (!on && k >= 0) l.splice(k, 1);
            save(l);
            return on;
        },
        contains: function (name) { return names().indexOf(String(name)) >= 0; },
        item: function (i) { var l = names(); return i < l.length ? l[i] : null; },
        get length() { return names().length; },
        toString: function () { return names().join(' '); }
    };
});
ElementProto.getAttribute = function (name) { var v = N.getAttr(this.__id, String(name)); return v === undefined ? null : v; };
ElementProto.setAttribute = function (name, value) { N.setAttr(this.__id, String(name), String(value)); };
ElementProto.removeAttribute = function (name) { N.removeAttr(this.__id, String(name)); };
ElementProto.hasAttribute = function (name) { return N.getAttr(this.__id, String(name)) !== undefined; };
ElementProto.getBoundingClientRect = function () {
    var r = N.rect(this.__id);
    return { x: r[0], y: r[1], left: r[0], top: r[1], width: r[2], height: r[3], right: r[0] + r[2], bottom: r[1] + r[3] };
};
def(ElementProto, 'offsetLeft', function () { return N.rect(this.__id)[0]; });
def(ElementProto, 'offsetTop', function () { return N.rect(this.__id)[1]; });
def(ElementProto, 'offsetWidth', function () { return N.rect(this.__id)[2]; });
def(ElementProto, 'offsetHeight', function () { return N.rect(this.__id)[3]; });
// Scrolling: the document element stands for the view.
function scrollId(element) { return element.__id === N.special(0) ? -1 : element.__id; }
def(ElementProto, 'clientWidth', function () { return N.scroll(scrollId(this))[4]; });
def(ElementProto, 'clientHeight', function () { return N.scroll(scrollId(this))[5]; });
def(ElementProto, 'scrollLeft', function () { return N.scroll(scrollId(this))[0]; },
    function (v) { N.scrollTo(scrollId(this), Number(v), undefined); });
def(ElementProto, 'scrollTop', function () { return N.scroll(scrollId(this))[1]; },
    function (v) { N.scrollTo(scrollId(this), undefined, Number(v)); });
def(ElementProto, 'scrollWidth', function () { return N.scroll(scrollId(this))[2]; });
def(ElementProto, 'scrollHeight', function () { return N.scroll(scrollId(this))[3]; });
function scrollArguments(args, now) {
    var a = args[0];
    if (a !== null && typeof a === 'object') {
        return [a.left === undefined ? undefined : Number(a.left) + now[0], a.top === undefined ? undefined : Number(a.top) + now[1]];
    }
    return [Number(a) + now[0], Number(args[1]) + now[1]];
}
ElementProto.scrollTo = ElementProto.scroll = function () {
    var to = scrollArguments(arguments, [0, 0]);
    N.scrollTo(scrollId(this), to[0], to[1]);
};
ElementProto.scrollBy = function () {
    var now = N.scroll(scrollId(this));
    var to = scrollArguments(arguments, now);
    N.scrollTo(scrollId(this), to[0], to[1]);
};
ElementProto.scrollIntoView = function () { N.intoView(this.__id); };
ElementProto.focus = function () { N.focus(this.__id); };
ElementProto.blur = function () { if (N.focused() === this.__id) N.focus(-1); };
ElementProto.matches = function (selector) { return N.matches(this.__id, String(selector)); };
ElementProto.closest = function (selector) {
    for (var n = this; n && n.nodeType === 1; n = n.parentNode) if (n.matches(selector)) return n;
    return null;
};
function finders(proto) {
    proto.getElementsByTagName = function (tag) { return wrapAll(N.byTag(this.__id, String(tag))); };
    proto.getElementsByClassName = function (names) { return wrapAll(N.byClass(this.__id, String(names))); };
    proto.querySelector = function (selector) { var ids = N.query(this.__id, String(selector), false); return ids.length ? wrap(ids[0]) : null; };
    proto.querySelectorAll = function (selector) { return wrapAll(N.query(this.__id, String(selector), true)); };
}
finders(ElementProto);

var TextProto = Object.create(NodeProto);
var CommentProto = Object.create(NodeProto);
var DocumentProto = Object.create(NodeProto);
finders(DocumentProto);
DocumentProto.getElementById = function (id) { return wrap(N.byId(String(id))); };
DocumentProto.createElement = function (tag) { return wrap(N.create(String(tag))); };
DocumentProto.createTextNode = function (text) { return wrap(N.createText(String(text))); };
DocumentProto.elementFromPoint = function (x, y) { return wrap(N.fromPoint(Number(x) | 0, Number(y) | 0)); };
DocumentProto.createEvent = function () { return new Event(''); };
def(DocumentProto, 'documentElement', function () { return wrap(N.special(0)); });
def(DocumentProto, 'body', function () { return wrap(N.special(1)); });
def(DocumentProto, 'head', function () { return wrap(N.special(2)); });
def(DocumentProto, 'title', function () { return N.title(); }, function (v) { N.setTitle(String(v)); });
def(DocumentProto, 'readyState', function () { return N.readyState(); });
def(DocumentProto, 'URL', function () { return N.url(); });
def(DocumentProto, 'location', function () { return G.location; }, function (v) { N.navigate(String(v)); });
def(DocumentProto, 'activeElement', function () { return wrap(N.focused()); });
def(DocumentProto, 'defaultView', function () { return G; });

ElementProto.remove = function (index) {
    if (arguments.length && N.tag(this.__id) === 'SELECT') { var o = this.options[Number(index) | 0]; if (o) o.remove(); return; }
    var p = this.parentNode; if (p) p.removeChild(this);
};

// Form controls. A control's live value, checkedness and selection are its own once the user or script
// changed them; the value, checked and selected attributes are the defaults that reset restores.
function controlTag(node) { var t = N.tag(node.__id); return t === 'INPUT' || t === 'SELECT' || t === 'TEXTAREA' || t === 'BUTTON' || t === 'FIELDSET' || t === 'OUTPUT' || t === 'OBJECT'; }
function text(v) { return v === null || v === undefined ? '' : String(v); }
def(ElementProto, 'value', function () { return N.value(this.__id); }, function (v) { N.setValue(this.__id, text(v)); });
def(ElementProto, 'defaultValue', function () {
    if (N.tag(this.__id) === 'TEXTAREA') return N.text(this.__id);
    var v = N.getAttr(this.__id, 'value');
    return v === undefined ? '' : v;
}, function (v) {
    if (N.tag(this.__id) === 'TEXTAREA') N.setText(this.__id, text(v));
    else N.setAttr(this.__id, 'value', text(v));
});
def(ElementProto, 'checked', function () { return N.checked(this.__id); }, function (v) { N.setChecked(this.__id, !!v); });
def(ElementProto, 'indeterminate', function () { return N.indeterminate(this.__id); }, function (v) { N.setIndeterminate(this.__id, !!v); });
def(ElementProto, 'selected', function () { return N.selected(this.__id); }, function (v) { N.setSelected(this.__id, !!v); });
[['defaultChecked', 'checked'], ['defaultSelected', 'selected']].forEach(function (pair) {
    def(ElementProto, pair[0], function () { return N.getAttr(this.__id, pair[1]) !== undefined; },
        function (v) { if (v) N.setAttr(this.__id, pair[1], ''); else N.removeAttr(this.__id, pair[1]); });
});
function isTag(node, tag) { return N.tag(node.__id) === tag; }
def(ElementProto, 'selectedIndex', function () { return isTag(this, 'SELECT') ? N.selectedIndex(this.__id) : undefined; },
    function (v) { N.setSelectedIndex(this.__id, Number(v) | 0); });
def(ElementProto, 'options', function () {
    if (!isTag(this, 'SELECT')) return undefined;
    var self = this;
    var options = wrapAll(N.options(this.__id));
    hidden(options, 'add', function (option, before) { self.add(option, before); });
    hidden(options, 'remove', function (index) { self.remove(index); });
    hidden(options, 'namedItem', function (name) { return self.namedItem(name); });
    hidden(options, 'selectedIndex', N.selectedIndex(this.__id));
    return options;
});
def(ElementProto, 'length', function () {
    return isTag(this, 'FORM') ? N.elements(this.__id).length : isTag(this, 'SELECT') ? N.options(this.__id).length : undefined;
});
ElementProto.add = function (option, before) {
    if (typeof before === 'number') before = this.options[before];
    var parent = before && before.parentNode ? before.parentNode : this;
    parent.insertBefore(option, before || null);
};
ElementProto.namedItem = function (name) {
    var options = this.options;
    for (var i = 0; i < options.length; i++) if (options[i].id === name || options[i].getAttribute('name') === name) return options[i];
    return null;
};
def(ElementProto, 'text', function () {
    if (isTag(this, 'OPTION')) return N.text(this.__id).replace(/[ \t\n\f\r]+/g, ' ').replace(/^ | $/g, '');
    return isTag(this, 'A') || isTag(this, 'TITLE') || isTag(this, 'SCRIPT') ? N.text(this.__id) : undefined;
}, function (v) { N.setText(this.__id, text(v)); });
def(ElementProto, 'label', function () {
    if (!isTag(this, 'OPTION') && !isTag(this, 'OPTGROUP')) return undefined;
    var v = N.getAttr(this.__id, 'label');
    return v ? v : isTag(this, 'OPTION') ? this.text : '';
}, function (v) { N.setAttr(this.__id, 'label', text(v)); });
def(ElementProto, 'index', function () {
    if (!isTag(this, 'OPTION')) return undefined;
    var select = this.parentNode;
    if (select && select.tagName === 'OPTGROUP') select = select.parentNode;
    return select ? N.options(select.__id).indexOf(this.__id) : 0;
});
def(ElementProto, 'form', function () {
    var tag = N.tag(this.__id);
    if (tag === 'OPTION') { var s = this.parentNode; if (s && s.tagName === 'OPTGROUP') s = s.parentNode; return s && s.tagName === 'SELECT' ? s.form : null; }
    if (tag === 'LABEL') { var c = this.control; return c ? c.form : null; }
    return controlTag(this) ? wrap(N.form(this.__id)) : undefined;
});
def(ElementProto, 'labels', function () { return wrapAll(N.labels(this.__id)); });
def(ElementProto, 'control', function () { return wrap(N.control(this.__id)); });
function namedList(items) {
    for (var i = 0; i < items.length; i++) {
        var key = items[i].getAttribute('name') || items[i].id;
        if (key && !/^\d+$/.test(key) && !(key in items)) hidden(items, key, items[i]);
    }
    return items;
}
def(ElementProto, 'elements', function () { return isTag(this, 'FORM') ? namedList(wrapAll(N.elements(this.__id))) : undefined; });
def(DocumentProto, 'forms', function () { return namedList(wrapAll(N.byTag(this.__id, 'form'))); });
def(ElementProto, 'selectionStart', function () { return N.caret(this.__id); }, function (v) { N.setCaret(this.__id, v); });
def(ElementProto, 'selectionEnd', function () { return N.caret(this.__id); }, function (v) { N.setCaret(this.__id, v); });
ElementProto.setSelectionRange = function (start, end) { N.setCaret(this.__id, end); };
ElementProto.select = function () { N.setCaret(this.__id, N.value(this.__id).length); };
ElementProto.click = function () { N.click(this.__id); };
// submit() sends nothing and fires no event (the page host navigates nowhere); requestSubmit() fires submit.
ElementProto.submit = function () {};
ElementProto.requestSubmit = function () { if (isTag(this, 'FORM')) N.requestSubmit(this.__id); };
ElementProto.reset = function () { if (isTag(this, 'FORM')) N.formReset(this.__id); };
G.Option = function (label, value, defaultSelected, selected) {
    var option = G.document.createElement('option');
    if (label !== undefined) option.text = label;
    if (value !== undefined) option.value = value;
    if (defaultSelected) option.defaultSelected = true;
    if (selected) option.selected = true;
    return option;
};

function Event(type, init) {
    this.type = String(type);
    this.bubbles = !!(init && init.bubbles);
    this.cancelable = init && init.cancelable !== undefined ? !!init.cancelable : true;
    this.defaultPrevented = false;
    this.returnValue = true;
    this.cancelBubble = false;
    this.target = null;
    this.srcElement = null;
    this.currentTarget = null;
    this.timeStamp = Date.now();
    hidden(this, '__stop', false);
    hidden(this, '__stopNow', false);
}
Event.prototype.preventDefault = function () { if (this.cancelable) { this.defaultPrevented = true; this.returnValue = false; } };
Event.prototype.stopPropagation = function () { this.__stop = true; this.cancelBubble = true; };
Event.prototype.stopImmediatePropagation = function () { this.__stop = true; this.__stopNow = true; this.cancelBubble = true; };
Event.prototype.initEvent = function (type, bubbles, cancelable) { this.type = String(type); this.bubbles = !!bubbles; this.cancelable = !!cancelable; };
G.Event = Event; G.MouseEvent = Event; G.KeyboardEvent = Event; G.CustomEvent = Event;

function report(e) { N.error(e && e.stack ? String(e.stack) : String(e)); }
function attributeHandler(node, type) {
    var source;
    if (node === G) {
        if (type !== 'load') return null;
        source = N.getAttr(N.special(1), 'onload');
    } else if (node.nodeType === 1) {
        source = N.getAttr(node.__id, 'on' + type);
    }
    if (source === undefined || source === null) return null;
    if (!node.__handlers) hidden(node, '__handlers', {});
    var cached = node.__handlers[type];
    if (cached && cached.source === source) return cached.handler;
    var handler;
    try { handler = new Function('event', source); } catch (e) { report(e); handler = null; }
    node.__handlers[type] = { source: source, handler: handler };
    return handler;
}
function call(handler, node, event) {
    try {
        return typeof handler === 'function' ? handler.call(node, event) : handler.handleEvent(event);
    } catch (e) {
        report(e);
    }
}
function invoke(node, event, phase) {
    event.currentTarget = node;
    var byType = node.__listeners;
    var entries = byType && byType[event.type];
    if (entries) {
        entries = entries.slice();
        for (var i = 0; i < entries.length; i++) {
            if (phase === 1 && !entries[i].capture) continue;
            if (phase === 3 && entries[i].capture) continue;
            call(entries[i].handler, node, event);
            if (event.__stopNow) return;
        }
    }
    if (phase === 1) return;
    var handler = node['on' + event.type];
    if (typeof handler !== 'function') handler = attributeHandler(node, event.type);
    if (handler && call(handler, node, event) === false) event.preventDefault();
}
function dispatch(target, event) {
    event.target = target;
    event.srcElement = target;
    var path = [];
    if (target !== G) {
        for (var n = target.parentNode; n; n = n.parentNode) path.push(n);
        path.push(G);
    }
    for (var i = path.length - 1; i >= 0 && !event.__stop; i--) invoke(path[i], event, 1);
    if (!event.__stop) invoke(target, event, 2);
    if (event.bubbles) for (i = 0; i < path.length && !event.__stop; i++) invoke(path[i], event, 3);
    event.currentTarget = null;
    return !event.defaultPrevented;
}
hidden(G, '__id', -2);
G.addEventListener = function (t, h, o) { NodeProto.addEventListener.call(G, t, h, o); };
G.removeEventListener = function (t, h, o) { NodeProto.removeEventListener.call(G, t, h, o); };
G.dispatchEvent = function (event) { return dispatch(G, event); };

var timers = {};
function startTimer(repeat, args) {
    var handler = args[0];
    var delay = Number(args[1]);
    if (!(delay > 0)) delay = 0;
    var id = N.timerStart(delay, repeat);
    timers[id] = { handler: handler, args: Array.prototype.slice.call(args, 2), repeat: repeat };
    return id;
}
G.setTimeout = function () { return startTimer(false, arguments); };
G.setInterval = function () { return startTimer(true, arguments); };
G.clearTimeout = G.clearInterval = function (id) {
    if (timers[id]) { delete timers[id]; N.timerStop(id); }
};

function format(args) {
    var parts = [];
    for (var i = 0; i < args.length; i++) {
        var a = args[i];
        if (typeof a === 'object' && a !== null) { try { a = JSON.stringify(a); } catch (e) { a = String(a); } }
        parts.push(String(a));
    }
    return parts.join(' ');
}
G.console = {
    log: function () { N.log(0, format(arguments)); },
    debug: function () { N.log(0, format(arguments)); },
    info: function () { N.log(1, format(arguments)); },
    warn: function () { N.log(2, format(arguments)); },
    error: function () { N.log(3, format(arguments)); }
};
G.alert = function (text) { N.alert(text === undefined ? '' : String(text)); };
G.confirm = function (text) { return N.confirm(text === undefined ? '' : String(text)); };

var location = {};
def(location, 'href', function () { return N.url(); }, function (v) { N.navigate(String(v)); });
function part(index) {
    return function () {
        var m = /^([a-zA-Z][a-zA-Z0-9+.-]*:)(?:\/\/([^\/?#]*))?([^?#]*)(\?[^#]*)?(#.*)?$/.exec(N.url());
        return m ? (m[index] || '') : '';
    };
}
def(location, 'protocol', part(1)); def(location, 'host', part(2)); def(location, 'pathname', part(3));
def(location, 'search', part(4)); def(location, 'hash', part(5));
def(location, 'hostname', function () { return part(2)().replace(/:\d+$/, ''); });
def(location, 'port', function () { var m = /:(\d+)$/.exec(part(2)()); return m ? m[1] : ''; });
def(location, 'origin', function () { return part(1)() + '//' + part(2)(); });
location.assign = location.replace = function (url) { N.navigate(String(url)); };
location.reload = function () { N.navigate(N.url()); };
location.toString = function () { return N.url(); };
G.location = location;
G.navigator = { userAgent: 'Mozilla/5.0 (compatible; paneHost page host)', language: 'en-US', platform: 'Win32', cookieEnabled: false };

var requests = {};
function XMLHttpRequest() {
    this.readyState = 0;
    this.status = 0;
    this.statusText = '';
    this.responseText = '';
    this.response = '';
    this.timeout = 0;
    this.onreadystatechange = null;
    this.onload = null;
    this.onerror = null;
    this.ontimeout = null;
    this.onloadend = null;
    hidden(this, '__headers', []);
    hidden(this, '__listeners', {});
    hidden(this, '__id', 0);
    hidden(this, '__responseHeaders', '');
}
XMLHttpRequest.UNSENT = 0; XMLHttpRequest.OPENED = 1; XMLHttpRequest.HEADERS_RECEIVED = 2;
XMLHttpRequest.LOADING = 3; XMLHttpRequest.DONE = 4;
XMLHttpRequest.prototype.open = function (method, url, async) {
    hidden(this, '__method', String(method).toUpperCase());
    hidden(this, '__url', N.resolve(String(url)));
    hidden(this, '__async', async === undefined ? true : !!async);
    this.__headers = [];
    this.status = 0; this.statusText = ''; this.responseText = ''; this.response = '';
    this.readyState = 1;
    this.__fire('readystatechange');
};
XMLHttpRequest.prototype.setRequestHeader = function (name, value) {
    if (this.readyState !== 1) throw new Error('InvalidStateError: setRequestHeader before open or after send');
    this.__headers.push(String(name) + ': ' + String(value));
};
XMLHttpRequest.prototype.send = function (body) {
    if (this.readyState !== 1) throw new Error('InvalidStateError: send before open');
    body = body === undefined || body === null ? '' : String(body);
    if (this.__async) {
        this.__id = N.xhrSend(this.__method, this.__url, this.__headers, body, true, Number(this.timeout) | 0);
        requests[this.__id] = this;
        return;
    }
    var r = N.xhrSend(this.__method, this.__url, this.__headers, body, false, Number(this.timeout) | 0);
    this.__finish(r[0], r[1], r[2], r[3], r[4]);
    if (r[0] === 0) throw new Error('NetworkError: ' + r[4]);
};
XMLHttpRequest.prototype.abort = function () {
    if (this.__id && requests[this.__id]) { N.xhrAbort(this.__id); delete requests[this.__id]; }
    this.__id = 0;
    this.readyState = 0;
};
XMLHttpRequest.prototype.getResponseHeader = function (name) {
    var lines = this.__responseHeaders.split('\r\n');
    name = String(name).toLowerCase();
    for (var i = 0; i < lines.length; i++) {
        var colon = lines[i].indexOf(':');
        if (colon > 0 && lines[i].substring(0, colon).toLowerCase() === name) return lines[i].substring(colon + 1).replace(/^\s+/, '');
    }
    return null;
};
XMLHttpRequest.prototype.getAllResponseHeaders = function () { return this.__responseHeaders; };
XMLHttpRequest.prototype.addEventListener = function (type, handler) {
    (this.__listeners[type] || (this.__listeners[type] = [])).push(handler);
};
XMLHttpRequest.prototype.removeEventListener = function (type, handler) {
    var l = this.__listeners[type];
    if (l && l.indexOf(handler) >= 0) l.splice(l.indexOf(handler), 1);
};
XMLHttpRequest.prototype.__fire = function (type) {
    var event = { type: type, target: this, currentTarget: this };
    var handler = this['on' + type];
    if (typeof handler === 'function') call(handler, this, event);
    var l = (this.__listeners[type] || []).slice();
    for (var i = 0; i < l.length; i++) call(l[i], this, event);
};
XMLHttpRequest.prototype.__finish = function (status, statusText, text, headers, error) {
    this.status = status;
    this.statusText = statusText;
    this.responseText = text;
    this.response = text;
    this.__responseHeaders = headers;
    this.readyState = 4;
    this.__fire('readystatechange');
    if (status !== 0) this.__fire('load');
    else if (/timed? ?out/i.test(error)) this.__fire(this.ontimeout || (this.__listeners.timeout || []).length ? 'timeout' : 'error');
    else this.__fire('error');
    this.__fire('loadend');
};
G.XMLHttpRequest = XMLHttpRequest;

var externalMethods = {};
var external = new Proxy({}, {
    get: function (t, key) {
        if (typeof key !== 'string') return undefined;
        var method = externalMethods[key];
        if (method) return method;
        var id = N.extId(key);
        if (id < 0) return undefined;
        method = function () { return N.extCall(id, arguments); };
        externalMethods[key] = method;
        return method;
    },
    has: function (t, key) { return typeof key === 'string' && N.extId(key) >= 0; }
});
if (N.extOffered()) G.external = external;
G.window = G; G.self = G; G.top = G; G.parent = G;
G.scrollTo = G.scroll = function () { var to = scrollArguments(arguments, [0, 0]); N.scrollTo(-1, to[0], to[1]); };
G.scrollBy = function () { var to = scrollArguments(arguments, N.scroll(-1)); N.scrollTo(-1, to[0], to[1]); };
def(G, 'pageXOffset', function () { return N.scroll(-1)[0]; });
def(G, 'pageYOffset', function () { return N.scroll(-1)[1]; });
def(G, 'scrollX', function () { return N.scroll(-1)[0]; });
def(G, 'scrollY', function () { return N.scroll(-1)[1]; });
G.document = wrap(0);

hidden(G, '__paneDispatch', function (id, type, init, bubbles) {
    var event = new Event(type, { bubbles: bubbles, cancelable: true });
    for (var k in init) event[k] = init[k];
    dispatch(wrap(id), event);
    return event.defaultPrevented;
});
hidden(G, '__paneRegroup', function (ids, root) {
    var anchor = root === 0 ? null : wrap(root);
    for (var i = 0; i < ids.length; i++) {
        var w = docGroup[ids[i]] || N.wrapper(ids[i]);
        if (!w) continue;
        leave(w, ids[i]);
        join(w, ids[i], anchor);
    }
});
hidden(G, '__paneLoad', function () {
    var event = new Event('load', { bubbles: false, cancelable: false });
    dispatch(G, event);
});
hidden(G, '__paneTimer', function (id) {
    var timer = timers[id];
    if (!timer) return;
    if (!timer.repeat) delete timers[id];
    if (typeof timer.handler === 'function') timer.handler.apply(G, timer.args);
    else (0, eval)(String(timer.handler));
});
hidden(G, '__paneRequestDone', function (id, status, statusText, text, headers, error) {
    var request = requests[id];
    if (!request) return;
    delete requests[id];
    request.__id = 0;
    request.__finish(status, statusText, text, headers, error);
});
})
