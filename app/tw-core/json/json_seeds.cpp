// Seeds for the JSON target: documents of the target's own record, values of
// every kind, escapes, number forms and nesting.

#include "fuzz_seeds.hpp"

TW_FUZZ_SEEDS(json) {
  using tw::fuzz_seeds::text_seed;
  return {
      text_seed("record", R"({"name":"a","items":{"x":{"n":7,"list":[-32768,0,32767]},"y":{}},"numbered":{"1":1.5,"4294967295":-0.0},"any":[null,true,false,{"k":"v"}]})"),
      text_seed("pretty", "{\n  \"name\": \"b\",\n  \"items\": {}\n}\n"),
      text_seed("escapes", R"(["\"\\\/\b\f\n\r\t","\u00e9\u20ac\ud83d\ude00","é€"])"),
      text_seed("numbers", "[0,-0,1e308,-1.5E-10,123456789012345678901234567890,0.1,9007199254740993]"),
      text_seed("nested", "[[[[[[[[[[{\"a\":[{\"b\":[]}]}]]]]]]]]]]"),
  };
}
