#include "json/helper_script.hpp"

namespace lv {

// The three functions are kept byte for byte: the document's statements call them by these names.
// The engine has a JSON object of its own, so no JSON fallback is carried; the two convenience methods
// are added when absent, as non-enumerable properties so that member listings do not see them.
const std::string_view kJsonHelperScript =
    R"(function get__count(c){var obj=Object.prototype.toString.call(c);if(obj=='[object Array]'){return c.length}else{return 0}})"
    R"(function get__name_All(a){var obj=Object.prototype.toString.call(a);if(obj=='[object Object]'){var ary=new Array();for(var key in a){if(typeof a[key]!=='function'){ary.push(key)}}return ary.join('\r\n')}else{return''}})"
    R"(function get__extend(target,source){if(Object.prototype.toString.call(target)=='[object Array]'){for(var i=0;i<source.length;i++){target.push(source[i])}return target}else{var str_obj;for(var obj in source){str_obj=typeof target[obj];if(str_obj=='string'||str_obj=='boolean'||str_obj=='undefined'){target[obj]=source[obj]}else if(str_obj=='number'){target=target.concat(source)}else if(str_obj=='object'){target[obj]=get__extend(target[obj],source[obj])}}return target}})"
    "\n"
    R"(if(typeof Object.prototype.toJSONString!=='function'){Object.defineProperty(Object.prototype,'toJSONString',{value:function(filter){return JSON.stringify(this,filter)},writable:true,configurable:true})})"
    "\n"
    R"(if(typeof String.prototype.parseJSON!=='function'){Object.defineProperty(String.prototype,'parseJSON',{value:function(filter){return JSON.parse(this,filter)},writable:true,configurable:true})})"
    "\n";

}  // namespace lv
