// Seeds for the house-file readers: a whole file, files missing keys, a head
// whose design doesn't read, and the positional form.

#include "fuzz_seeds.hpp"

TW_FUZZ_SEEDS(house_file) {
  using tw::fuzz_seeds::text_seed;
  return {
      text_seed("file", "{\n  \"twhouse\": 1,\n  \"app\": \"Tarnwick 0.9.1\",\n  \"design\": {\n    \"name\": \"Hut\",\n"
                        "    \"storeys\": 2,\n    \"wings\": [\n      [[1,1],3,\"x\",1]\n    ],\n"
                        "    \"yard\": {\"at\": [0,0], \"size\": [6,6], \"fence\": true}\n  },\n"
                        "  \"plan\": \"<svg xmlns=\\\"http://www.w3.org/2000/svg\\\"/>\"\n}"),
      text_seed("bare", R"({"twhouse":1,"design":{"name":"Hut","storeys":1,"wings":[]}})"),
      text_seed("head-only", R"({"twhouse":2,"app":"Tarnwick 9","design":{"name":"Hut","wings":"later"}})"),
      text_seed("null-number", R"({"twhouse":null,"design":{"name":"Hut","storeys":1,"wings":[]}})"),
      text_seed("positional", R"([1,"Tarnwick",["Hut","log-village",[["retail","a"],["retail","b"],["custom",[1]]],null,1,[]],""])"),
  };
}
