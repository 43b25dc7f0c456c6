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
// Makes `target` hold exactly `keys` (with their values), so that listing the keys of a proxy over it
// (Object.keys, for-in) finds them; returns the keys.
function mirror(target, keys, valueOf) {
    Object.getOwnPropertyNames(target).forEach(function (key) { delete target[key]; });
    keys.forEach(function (key) {
        Object.defineProperty(target, key, { value: valueOf(key), writable: true, enumerable: true, configurable: true });
    });
    return keys;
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
    w = Object.create(kind === 1 ? ElementProto : kind === 9 ? DocumentProto : kind === 3 ? TextProto :
        kind === 11 ? FragmentProto : CommentProto);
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
function domError(name, message) {
    return new DOMException(message, name);
}
function hyphenate(name) {
    if (name === 'cssFloat') return 'float';
    return name.replace(/[A-Z]/g, function (c) { return '-' + c.toLowerCase(); });
}

var NodeProto = {};
N.setFinalizer(NodeProto);
NodeProto.ELEMENT_NODE = 1; NodeProto.TEXT_NODE = 3; NodeProto.COMMENT_NODE = 8; NodeProto.DOCUMENT_NODE = 9;
NodeProto.DOCUMENT_FRAGMENT_NODE = 11;
def(NodeProto, 'nodeType', function () { return N.kind(this.__id); });
def(NodeProto, 'nodeName', function () {
    var k = N.kind(this.__id);
    return k === 1 ? N.tag(this.__id) : k === 3 ? '#text' : k === 9 ? '#document' : k === 11 ? '#document-fragment' : '#comment';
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
// Inserting a fragment moves its children, in order, and leaves it empty.
function insert(parent, child, reference) {
    var before = reference ? idOf(reference) : -1;
    var ids = N.kind(idOf(child)) === 11 ? N.children(child.__id, false) : [child.__id];
    for (var i = 0; i < ids.length; i++) {
        if (!N.insert(parent.__id, ids[i], before)) throw new Error('HierarchyRequestError: the node cannot be inserted here');
    }
    return child;
}
NodeProto.appendChild = function (child) { return insert(this, child, null); };
NodeProto.insertBefore = function (child, reference) { return insert(this, child, reference); };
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
// append and prepend take nodes and text (made into text nodes), several at once.
function nodesOf(args) {
    var fragment = DocumentProto.createDocumentFragment();
    for (var i = 0; i < args.length; i++) {
        var item = args[i];
        fragment.appendChild(item !== null && typeof item === 'object' && typeof item.__id === 'number' ? item : wrap(N.createText(String(item))));
    }
    return fragment;
}
function parentNodeMethods(proto) {
    proto.append = function () { insert(this, nodesOf(arguments), null); };
    proto.prepend = function () { insert(this, nodesOf(arguments), this.firstChild); };
}
parentNodeMethods(ElementProto);
def(ElementProto, 'dataset', function () {
    if (this.__dataset) return this.__dataset;
    var self = this;
    function attribute(key) {
        return 'data-' + key.replace(/[A-Z]/g, function (c) { return '-' + c.toLowerCase(); });
    }
    function keys() {
        return N.attrNames(self.__id).filter(function (name) { return /^data-/.test(name); }).map(function (name) {
            return name.substring(5).replace(/-([a-z])/g, function (m, c) { return c.toUpperCase(); });
        });
    }
    var dataset = new Proxy({}, {
        get: function (t, key) { return typeof key === 'string' ? N.getAttr(self.__id, attribute(key)) : undefined; },
        set: function (t, key, value) {
            if (typeof key !== 'string') return false;
            if (/-[a-z]/.test(key)) throw domError('SyntaxError', "'" + key + "' is not a valid name for a data attribute");
            N.setAttr(self.__id, attribute(key), String(value));
            return true;
        },
        has: function (t, key) { return typeof key === 'string' && N.getAttr(self.__id, attribute(key)) !== undefined; },
        deleteProperty: function (t, key) { if (typeof key === 'string') N.removeAttr(self.__id, attribute(key)); return true; },
        ownKeys: function (t) { return mirror(t, keys(), function (key) { return N.getAttr(self.__id, attribute(key)); }); }
    });
    hidden(this, '__dataset', dataset);
    return dataset;
});
ElementProto.insertAdjacentHTML = function (where, html) { N.adjacentHtml(this.__id, String(where), String(html)); };
function insertAdjacent(element, where, node) {
    var parent = element.parentNode;
    switch (String(where).toLowerCase()) {
    case 'beforebegin': if (!parent || parent.nodeType !== 1) return null; parent.insertBefore(node, element); break;
    case 'afterbegin': element.insertBefore(node, element.firstChild); break;
    case 'beforeend': element.appendChild(node); break;
    case 'afterend': if (!parent || parent.nodeType !== 1) return null; parent.insertBefore(node, element.nextSibling); break;
    default: throw domError('SyntaxError', "'" + where + "' is not one of beforebegin, afterbegin, beforeend, afterend");
    }
    return node;
}
ElementProto.insertAdjacentElement = function (where, element) {
    if (!element || N.kind(idOf(element)) !== 1) throw new TypeError('the argument is not an element');
    return insertAdjacent(this, where, element);
};
ElementProto.insertAdjacentText = function (where, text) { insertAdjacent(this, where, wrap(N.createText(String(text)))); };

var TextProto = Object.create(NodeProto);
var CommentProto = Object.create(NodeProto);
var DocumentProto = Object.create(NodeProto);
var FragmentProto = Object.create(NodeProto);
finders(DocumentProto);
finders(FragmentProto);
parentNodeMethods(FragmentProto);
FragmentProto.getElementById = function (id) {
    id = String(id);
    var all = N.byTag(this.__id, '*');
    for (var i = 0; i < all.length; i++) if (N.getAttr(all[i], 'id') === id) return wrap(all[i]);
    return null;
};
def(FragmentProto, 'textContent', function () {
    return this.childNodes.filter(function (n) { return n.nodeType !== 8; }).map(function (n) { return n.textContent; }).join('');
}, function (v) {
    while (this.firstChild) this.removeChild(this.firstChild);
    if (v !== null && v !== undefined && String(v) !== '') this.appendChild(wrap(N.createText(String(v))));
});
DocumentProto.getElementById = function (id) { return wrap(N.byId(String(id))); };
DocumentProto.createElement = function (tag) { return wrap(N.create(String(tag))); };
DocumentProto.createTextNode = function (text) { return wrap(N.createText(String(text))); };
DocumentProto.createDocumentFragment = function () { return wrap(N.createFragment()); };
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
var domCodes = {
    IndexSizeError: 1, HierarchyRequestError: 3, NoModificationAllowedError: 7, NotFoundError: 8,
    NotSupportedError: 9, InvalidStateError: 11, SyntaxError: 12, SecurityError: 18, NetworkError: 19,
    AbortError: 20, QuotaExceededError: 22
};
function DOMException(message, name) {
    if (!(this instanceof DOMException)) throw new TypeError("DOMException must be called with 'new'");
    this.message = message === undefined ? '' : String(message);
    this.name = name === undefined ? 'Error' : String(name);
    this.code = domCodes[this.name] || 0;
}
DOMException.prototype = Object.create(Error.prototype);
hidden(DOMException.prototype, 'constructor', DOMException);
G.DOMException = DOMException;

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
// The language runtime reports unhandled promise rejections and failed microtasks through this.
Object.defineProperty(G, '__paneReport', { value: report, writable: false, enumerable: false, configurable: false });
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

// performance.now() counts from the start of the page.
var clock = G.performance && typeof G.performance.now === 'function' ? G.performance : { now: Date.now };
var clockNow = clock.now;
var timeOrigin = clockNow.call(clock);
function now() { return clockNow.call(clock) - timeOrigin; }
G.performance = { now: now, timeOrigin: Date.now() };

// Animation frames: every callback asked for before a frame runs in it, with the frame's time; callbacks
// asked for from inside a frame wait for the next. A frame comes about 16 ms after the first request.
var frames = [];
var running = [];
var frameTimer = 0;
var lastFrame = 0;
function runFrame() {
    frameTimer = 0;
    running = frames;
    frames = [];
    var time = now();
    for (var i = 0; i < running.length; i++) {
        if (!running[i].cancelled) call(running[i].callback, G, time);
    }
    running = [];
}
G.requestAnimationFrame = function (callback) {
    if (typeof callback !== 'function') throw new TypeError('requestAnimationFrame needs a function');
    frames.push({ id: ++lastFrame, callback: callback, cancelled: false });
    if (!frameTimer) frameTimer = N.timerStart(16, false);
    return lastFrame;
};
G.cancelAnimationFrame = function (id) {
    [frames, running].forEach(function (list) {
        for (var i = 0; i < list.length; i++) if (list[i].id === id) list[i].cancelled = true;
    });
    frames = frames.filter(function (frame) { return !frame.cancelled; });
    if (!frames.length && frameTimer) { N.timerStop(frameTimer); frameTimer = 0; }
};

G.getComputedStyle = function (element, pseudo) {
    if (!element || typeof element.__id !== 'number' || element.__id < 0 || N.kind(element.__id) !== 1)
        throw new TypeError('getComputedStyle needs an element');
    var id = element.__id;
    // Pseudo-elements are not computed: their properties read as empty.
    var bare = pseudo === undefined || pseudo === null || String(pseudo) === '';
    function value(name) {
        var v = N.computedStyle(id, name);
        return v === undefined ? undefined : bare ? v : '';
    }
    function refuse() { throw domError('NoModificationAllowedError', 'computed style cannot be changed'); }
    return new Proxy({}, {
        get: function (t, key) {
            if (typeof key !== 'string') return undefined;
            if (key === 'getPropertyValue') return function (name) { var v = value(String(name).toLowerCase()); return v === undefined ? '' : v; };
            if (key === 'getPropertyPriority') return function () { return ''; };
            if (key === 'setProperty' || key === 'removeProperty') return refuse;
            if (key === 'cssText') return '';
            return value(hyphenate(key));
        },
        set: refuse,
        deleteProperty: refuse
    });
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
    this.responseURL = '';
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
    // A name or value that would end the header line early (and start another) is refused.
    try {
        name = headerName(name);
        value = headerValue(value);
    } catch (e) {
        throw domError('SyntaxError', e.message);
    }
    this.__headers.push(name + ': ' + value);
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
XMLHttpRequest.prototype.__finish = function (status, statusText, text, headers, error, url) {
    this.responseURL = status !== 0 ? url || this.__url : '';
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

// fetch runs over the same requests as XMLHttpRequest (the same filter, redirects and time-outs); a request
// that gets no answer rejects with a TypeError, any answer resolves.
var Promise = G.Promise;
var tokenPattern = /^[!#$%&'*+.^_`|~0-9A-Za-z-]+$/;
function Headers(init) {
    if (!(this instanceof Headers)) throw new TypeError("Headers must be called with 'new'");
    hidden(this, '__list', []); // [lower-case name, name as given, value]
    if (init === undefined || init === null) return;
    var self = this;
    if (init instanceof Headers) {
        init.__list.forEach(function (entry) { self.__list.push(entry.slice()); });
    } else if (Array.isArray(init)) {
        init.forEach(function (pair) {
            if (!pair || pair.length !== 2) throw new TypeError('a header must be a [name, value] pair');
            self.append(pair[0], pair[1]);
        });
    } else if (typeof init === 'object') {
        Object.keys(init).forEach(function (name) { self.append(name, init[name]); });
    } else {
        throw new TypeError('headers must be an object, an array of pairs or Headers');
    }
}
function headerName(name) {
    name = String(name);
    if (!tokenPattern.test(name)) throw new TypeError("'" + name + "' is not a valid HTTP header name");
    return name;
}
function headerValue(value) {
    value = String(value).replace(/^[ \t]+|[ \t]+$/g, '');
    if (/[\r\n\0]/.test(value)) throw new TypeError('a header value may not hold line breaks');
    return value;
}
Headers.prototype.append = function (name, value) {
    name = headerName(name);
    this.__list.push([name.toLowerCase(), name, headerValue(value)]);
};
Headers.prototype.delete = function (name) {
    var lower = headerName(name).toLowerCase();
    this.__list = this.__list.filter(function (entry) { return entry[0] !== lower; });
};
Headers.prototype.set = function (name, value) {
    value = headerValue(value);
    this.delete(name);
    this.append(name, value);
};
Headers.prototype.get = function (name) {
    var lower = headerName(name).toLowerCase();
    var values = this.__list.filter(function (entry) { return entry[0] === lower; }).map(function (entry) { return entry[2]; });
    return values.length ? values.join(', ') : null;
};
Headers.prototype.has = function (name) { return this.get(name) !== null; };
// Each name once, in sorted order, with its values joined.
Headers.prototype.forEach = function (callback, thisArg) {
    var self = this;
    var names = [];
    this.__list.forEach(function (entry) { if (names.indexOf(entry[0]) < 0) names.push(entry[0]); });
    names.sort().forEach(function (name) { callback.call(thisArg, self.get(name), name, self); });
};
function Response(body, init) {
    if (!(this instanceof Response)) throw new TypeError("Response must be called with 'new'");
    init = init || {};
    this.status = init.status === undefined ? 200 : Number(init.status) | 0;
    this.statusText = init.statusText === undefined ? '' : String(init.statusText);
    this.ok = this.status >= 200 && this.status <= 299;
    this.headers = init.headers instanceof Headers ? init.headers : new Headers(init.headers);
    this.url = '';
    this.redirected = false;
    this.type = 'default';
    hidden(this, '__body', body === undefined || body === null ? '' : String(body));
    hidden(this, '__used', false);
}
def(Response.prototype, 'bodyUsed', function () { return this.__used; });
Response.prototype.text = function () {
    if (this.__used) return Promise.reject(new TypeError('the body has already been read'));
    this.__used = true;
    return Promise.resolve(this.__body);
};
Response.prototype.json = function () {
    return this.text().then(function (text) { return JSON.parse(text); });
};
Response.prototype.clone = function () {
    if (this.__used) throw new TypeError('a response whose body was read cannot be cloned');
    var copy = new Response(this.__body, { status: this.status, statusText: this.statusText, headers: new Headers(this.headers) });
    copy.url = this.url;
    copy.redirected = this.redirected;
    copy.type = this.type;
    return copy;
};
function responseHeaders(text) {
    var headers = new Headers();
    String(text).split('\r\n').forEach(function (line) {
        var colon = line.indexOf(':');
        if (colon <= 0) return;
        try { headers.append(line.substring(0, colon), line.substring(colon + 1)); } catch (e) { /* not a header */ }
    });
    return headers;
}
G.fetch = function (input, init) {
    return new Promise(function (resolve, reject) {
        init = init || {};
        var target = input !== null && typeof input === 'object' && input.url !== undefined ? input.url : input;
        var url = N.resolve(String(target));
        var method = init.method === undefined ? 'GET' : String(init.method).toUpperCase();
        if (!tokenPattern.test(method)) throw new TypeError("'" + method + "' is not a valid HTTP method");
        var hasBody = init.body !== undefined && init.body !== null;
        if (hasBody && (method === 'GET' || method === 'HEAD')) throw new TypeError('a GET or HEAD request cannot have a body');
        var headers = new Headers(init.headers);
        var lines = [];
        headers.__list.forEach(function (entry) { lines.push(entry[1] + ': ' + entry[2]); });
        if (hasBody && !headers.has('content-type')) lines.push('Content-Type: text/plain;charset=UTF-8');
        var id = N.xhrSend(method, url, lines, hasBody ? String(init.body) : '', true, 0);
        requests[id] = {
            __finish: function (status, statusText, text, headerText, error, finalUrl) {
                if (status === 0) { reject(new TypeError('Failed to fetch ' + url + (error ? ': ' + error : ''))); return; }
                var response = new Response(text, { status: status, statusText: statusText, headers: responseHeaders(headerText) });
                response.url = finalUrl || url;
                response.redirected = !!finalUrl && finalUrl !== url;
                response.type = 'basic';
                resolve(response);
            }
        };
    });
};
G.Headers = Headers;
G.Response = Response;

// localStorage: text keys and values the host keeps (see the host's storage policy); reading and writing
// its properties reads and writes items, as in a browser.
var storageMethods = {
    getItem: function (key) { var v = N.storageGet(String(key)); return v === undefined ? null : v; },
    setItem: function (key, value) {
        key = String(key);
        if (!N.storageSet(key, String(value)))
            throw domError('QuotaExceededError', "Setting the value of '" + key + "' exceeded the quota.");
    },
    removeItem: function (key) { N.storageRemove(String(key)); },
    clear: function () { N.storageClear(); },
    key: function (index) { var k = N.storageKey(Number(index)); return k === undefined ? null : k; },
    toString: function () { return '[object Storage]'; }
};
G.localStorage = new Proxy({}, {
    get: function (t, key) {
        if (typeof key !== 'string') return undefined;
        if (key === 'length') return N.storageLength();
        if (Object.prototype.hasOwnProperty.call(storageMethods, key)) return storageMethods[key];
        return N.storageGet(key);
    },
    set: function (t, key, value) {
        if (typeof key !== 'string') return false;
        storageMethods.setItem(key, value);
        return true;
    },
    has: function (t, key) {
        return typeof key === 'string' && (key === 'length' || Object.prototype.hasOwnProperty.call(storageMethods, key) ||
            N.storageGet(key) !== undefined);
    },
    deleteProperty: function (t, key) { if (typeof key === 'string') N.storageRemove(key); return true; },
    ownKeys: function (t) { return mirror(t, N.storageKeys(), function (key) { return N.storageGet(key); }); }
});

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
    if (frameTimer && id === frameTimer) { runFrame(); return; }
    var timer = timers[id];
    if (!timer) return;
    if (!timer.repeat) delete timers[id];
    if (typeof timer.handler === 'function') timer.handler.apply(G, timer.args);
    else (0, eval)(String(timer.handler));
});
hidden(G, '__paneRequestDone', function (id, status, statusText, text, headers, error, url) {
    var request = requests[id];
    if (!request) return;
    delete requests[id];
    request.__id = 0;
    request.__finish(status, statusText, text, headers, error, url);
});
})
