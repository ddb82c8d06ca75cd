// Seeds for the design reader: every record in object and positional form,
// defaults, nulls, escapes, and the design in its pretty form.

#include "fuzz_seeds.hpp"

namespace {

constexpr const char* full_design =
    R"({"name":"M\u00fchle \"am Bach\"\t","style":"stone-amos",)"
    R"("colours":{"roof":{"key":"moss","kind":"retail"},"trim":{"kind":"custom","palette":[0,31,32768,65535]},"logs":["retail",""]},)"
    R"("roof":"hip","storeys":2,)"
    R"("wings":[{"at":[2,3],"length":4,"along":"x"},[[5,5],3,{"z":null},1]],)"
    R"("walls":[{"storey":0,"at":[2,3],"side":"south","kind":"door"},[1,[3,4],"north","window"]],)"
    R"("chimneys":[[3,4]],)"
    R"("extras":[{"kind":"porch","storey":0,"at":[2,3],"side":"south"},["balcony",1,[3,4],"north"]],)"
    R"("yard":{"at":[250,1],"size":[10,9],"fence":true,"gates":[{"at":[4,1],"side":"south"}],)"
    R"("patches":[{"at":[1,2],"material":3},[[1,3],8]],"props":[{"item":"well","at":[40,10]},["hay-cart",[8,30],3]]},)"
    R"("inside":{"scale":200,"walls":[{"storey":0,"at":[6,7],"along":"x"},[-1,[6,7],"z",true]],)"
    R"("rooms":[{"storey":0,"at":[4,6],"name":"Kitchen","floor":"planks","walls":"logs","tint":{"kind":"warm"},"windowLight":true,"template":"kitchen"},)"
    R"([-1,[4,6],"","earth","panels-dark",["custom",[1,2,3]]]],)"
    R"("furniture":[{"storey":0,"item":"bed-quilt","at":[10,12],"rot":1,"action":{"kind":"rest","wake":"east"}},)"
    R"([0,"crate",[11,12],0,["chest",5,416]],{"storey":0,"item":"pot","at":[12,12],"action":{"line":"It's a pot.","kind":"examine"}},)"
    R"({"storey":1,"item":"table-long","at":[12,14],"rot":7,"action":["shop",3,"Welcome!"]},[0,"hearth",[13,12],0,null,true]],)"
    R"("stairs":[{"storey":0,"at":[5,7],"rises":"north"},[-1,[5,7],"east"]],)"
    R"("cellar":{"outline":[[2,3,4,2],[0,0,0,0]],"hatch":{"at":[9,2],"side":"west"}},"doorPanel":true,)"
    R"("residents":[{"storey":0,"at":[14,15],"facing":9,"pack":12,"slot":3,"name":"Ada","line":"Hello!","route":[[15,15],[18,13]]},)"
    R"([1,[2,2],0,49,1,"","Hi"]],"music":57,)"
    R"("locks":[{"door":{"kind":"front","at":[2,3],"side":"south"},"flag":416},[["stair",0,[5,7]],417,0]]}})";

}  // namespace

TW_FUZZ_SEEDS(house_design) {
  using tw::fuzz_seeds::text_seed;
  // The positional seed relies on field order, which matches the key order in full_design: its
  // eighth element, [[0,15]], lands in chimneys. Its yard array stops after at and size, leaving
  // out the trailing fields. A field inserted in the middle of the record would shift the later
  // elements and change what this seed reaches.
  return {
      text_seed("full", full_design),
      text_seed("minimal", R"({"name":"Hut","storeys":1,"wings":[]})"),
      text_seed("nulls", R"({"name":"Hut","roof":null,"yard":null,"inside":null,"storeys":0,"wings":[],"id":[[{"x":1}]]})"),
      text_seed("positional",
                R"(["Hut","log-village",[["retail","blue"],["retail","blue"],["retail","village"]],"gable",3,[[[0,0],8,"z"]],[],[[0,15]],[],[[0,0],[16,16]],{}])"),
      text_seed("pretty", "{\n  \"name\": \"Hut\",\n  \"storeys\": 1,\n  \"wings\": [\n    {\n      \"at\": [\n        0,\n"
                          "        0\n      ],\n      \"length\": 2,\n      \"along\": \"x\"\n    }\n  ],\n  \"walls\": []\n}"),
  };
}
