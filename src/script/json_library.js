// Loaded into every JsonObject engine. Four functions walk, count, list and merge the
// values of a document; the rest gives the engine JSON where it has none of its own.
// Kept to ASCII and to ECMAScript 3, so that any engine can load it.

// Appends the string, number and boolean members of value to the caller's global array
// str_all, descending into objects and arrays when recursion is true.
function get__nodeValue(value, recursion) {
    for (var name in value) {
        var member = value[name];
        var kind = Object.prototype.toString.call(member);
        if (kind == '[object Object]' || kind == '[object Array]') {
            if (recursion) {
                get__nodeValue(member, recursion);
            }
        } else if (kind == '[object String]' || kind == '[object Number]' ||
                   kind == '[object Boolean]') {
            str_all.push(member);
        }
    }
    return str_all;
}

function get__count(value) {
    return Object.prototype.toString.call(value) == '[object Array]' ? value.length : 0;
}

// The names of an object's members that are not functions, joined by CR LF.
function get__name_All(value) {
    if (Object.prototype.toString.call(value) != '[object Object]') {
        return '';
    }
    var names = [];
    for (var name in value) {
        if (typeof value[name] != 'function') {
            names.push(name);
        }
    }
    return names.join('\r\n');
}

// Merges source into target in place: an array target gets source's elements appended;
// otherwise each member of source replaces a missing, text, boolean, number or null
// member of target, is merged into an object or array member, and leaves a function.
function get__extend(target, source) {
    if (Object.prototype.toString.call(target) == '[object Array]') {
        for (var i = 0; i < source.length; i++) {
            target.push(source[i]);
        }
        return target;
    }
    for (var name in source) {
        var kind = typeof target[name];
        if (kind == 'object' && target[name] !== null) {
            target[name] = get__extend(target[name], source[name]);
        } else if (kind != 'function') {
            target[name] = source[name];
        }
    }
    return target;
}

if (typeof JSON != 'object' || JSON === null) {
    JSON = {};
}

(function () {
    'use strict';

    function two_digits(n) {
        return n < 10 ? '0' + n : String(n);
    }

    if (typeof Date.prototype.toJSON != 'function') {
        Date.prototype.toJSON = function () {
            return isFinite(this.valueOf()) ?
                this.getUTCFullYear() + '-' + two_digits(this.getUTCMonth() + 1) + '-' +
                two_digits(this.getUTCDate()) + 'T' + two_digits(this.getUTCHours()) + ':' +
                two_digits(this.getUTCMinutes()) + ':' + two_digits(this.getUTCSeconds()) + 'Z' :
                null;
        };
        String.prototype.toJSON = Number.prototype.toJSON = Boolean.prototype.toJSON =
            function () {
                return this.valueOf();
            };
    }

    var escapable = /[\\\"\u0000-\u001f\u007f-\u009f\u00ad\u0600-\u0604\u070f\u17b4\u17b5\u200c-\u200f\u2028-\u202f\u2060-\u206f\ufeff\ufff0-\uffff]/g;
    var unsafe = /[\u0000\u00ad\u0600-\u0604\u070f\u17b4\u17b5\u200c-\u200f\u2028-\u202f\u2060-\u206f\ufeff\ufff0-\uffff]/g;
    var short_escapes = {
        '\b': '\\b', '\t': '\\t', '\n': '\\n', '\f': '\\f', '\r': '\\r', '"': '\\"', '\\': '\\\\'
    };

    function unicode_escape(c) {
        return '\\u' + ('0000' + c.charCodeAt(0).toString(16)).slice(-4);
    }

    function quote(text) {
        escapable.lastIndex = 0;
        return '"' + text.replace(escapable, function (c) {
            var replacement = short_escapes[c];
            return typeof replacement == 'string' ? replacement : unicode_escape(c);
        }) + '"';
    }

    function write(key, holder, replacer, gap, indent) {
        var value = holder[key];
        if (value && typeof value == 'object' && typeof value.toJSON == 'function') {
            value = value.toJSON(key);
        }
        if (typeof replacer == 'function') {
            value = replacer.call(holder, key, value);
        }
        switch (typeof value) {
        case 'string':
            return quote(value);
        case 'number':
            return isFinite(value) ? String(value) : 'null';
        case 'boolean':
            return String(value);
        case 'object':
            break;
        default:
            return undefined;
        }
        if (!value) {
            return 'null';
        }
        var inner = indent + gap;
        var parts = [];
        var i, name, text;
        if (Object.prototype.toString.call(value) == '[object Array]') {
            for (i = 0; i < value.length; i += 1) {
                text = write(i, value, replacer, gap, inner);
                parts.push(text === undefined ? 'null' : text);
            }
            if (parts.length === 0) {
                return '[]';
            }
            return gap ? '[\n' + inner + parts.join(',\n' + inner) + '\n' + indent + ']' :
                '[' + parts.join(',') + ']';
        }
        var separator = gap ? ': ' : ':';
        if (replacer && typeof replacer == 'object') {
            for (i = 0; i < replacer.length; i += 1) {
                if (typeof replacer[i] == 'string') {
                    name = replacer[i];
                    text = write(name, value, replacer, gap, inner);
                    if (text !== undefined) {
                        parts.push(quote(name) + separator + text);
                    }
                }
            }
        } else {
            for (name in value) {
                if (Object.prototype.hasOwnProperty.call(value, name)) {
                    text = write(name, value, replacer, gap, inner);
                    if (text !== undefined) {
                        parts.push(quote(name) + separator + text);
                    }
                }
            }
        }
        if (parts.length === 0) {
            return '{}';
        }
        return gap ? '{\n' + inner + parts.join(',\n' + inner) + '\n' + indent + '}' :
            '{' + parts.join(',') + '}';
    }

    if (typeof JSON.stringify != 'function') {
        JSON.stringify = function (value, replacer, space) {
            var gap = '';
            var i;
            if (typeof space == 'number') {
                for (i = 0; i < space; i += 1) {
                    gap += ' ';
                }
            } else if (typeof space == 'string') {
                gap = space;
            }
            if (replacer && typeof replacer != 'function' &&
                    (typeof replacer != 'object' || typeof replacer.length != 'number')) {
                throw new Error('JSON.stringify');
            }
            return write('', {'': value}, replacer, gap, '');
        };
    }

    if (typeof JSON.parse != 'function') {
        JSON.parse = function (text, reviver) {
            function walk(holder, key) {
                var value = holder[key];
                if (value && typeof value == 'object') {
                    for (var name in value) {
                        if (Object.prototype.hasOwnProperty.call(value, name)) {
                            var revived = walk(value, name);
                            if (revived === undefined) {
                                delete value[name];
                            } else {
                                value[name] = revived;
                            }
                        }
                    }
                }
                return reviver.call(holder, key, value);
            }

            text = String(text);
            unsafe.lastIndex = 0;
            text = text.replace(unsafe, unicode_escape);
            if (/^[\],:{}\s]*$/.test(text
                    .replace(/\\(?:["\\\/bfnrt]|u[0-9a-fA-F]{4})/g, '@')
                    .replace(/"[^"\\\n\r]*"|true|false|null|-?\d+(?:\.\d*)?(?:[eE][+\-]?\d+)?/g, ']')
                    .replace(/(?:^|:|,)(?:\s*\[)+/g, ''))) {
                // An indirect eval reads the text as non-strict global code, where a number
                // with a leading zero is still a (legacy octal) number.
                var result = (0, eval)('(' + text + ')');
                return typeof reviver == 'function' ? walk({'': result}, '') : result;
            }
            throw new SyntaxError('JSON.parse');
        };
    }

    if (typeof Object.prototype.toJSONString != 'function') {
        Object.prototype.toJSONString = function (filter) {
            return JSON.stringify(this, filter);
        };
        Object.prototype.parseJSON = function (filter) {
            return JSON.parse(String(this), filter);
        };
    }
}());
