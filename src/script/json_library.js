// Loaded into every JsonObject engine: four functions that walk, count, list and merge the
// values of a document, and JSON methods on every object. json_support.js follows it in an
// engine without JSON of its own. Kept to ASCII and to ECMAScript 3 syntax.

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

// Inherited, enumerable members of every object: the functions above skip them.
(function () {
    'use strict';

    if (typeof Object.prototype.toJSONString != 'function') {
        Object.prototype.toJSONString = function (filter) {
            return JSON.stringify(this, filter);
        };
        Object.prototype.parseJSON = function (filter) {
            return JSON.parse(String(this), filter);
        };
    }
}());
