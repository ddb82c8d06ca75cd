// Seeds for the plan, roof and drawing target: crossing, continuing and
// abutting wings, both roof shapes and each style, a refused roof of each
// kind, chimneys on and off the house, extras, a yard, and wings and plots
// beyond the 16-module plan.

#include "fuzz_seeds.hpp"

TW_FUZZ_SEEDS(house_plan) {
  using tw::fuzz_seeds::text_seed;
  return {
      text_seed("gable", R"({"name":"A","storeys":1,"wings":[{"at":[0,0],"length":3,"along":"x"}],"chimneys":[[2,1],[9,9]]})"),
      text_seed("t-valley",
                R"({"name":"T","roof":"hip","storeys":1,"wings":[{"at":[0,0],"length":4,"along":"x"},{"at":[1,2],"length":3,"along":"z"}],)"
                R"("walls":[{"storey":0,"at":[0,0],"side":"south","kind":"door"},{"storey":0,"at":[2,4],"side":"north","kind":"window"}]})"),
      text_seed("moved-b",
                R"({"name":"B","storeys":1,"wings":[{"at":[0,0],"length":4,"along":"x"},{"at":[3,2],"length":3,"along":"z"}]})"),
      text_seed("overlap",
                R"({"name":"O","storeys":1,"wings":[{"at":[5,2],"length":2,"along":"z"},{"at":[4,1],"length":4,"along":"z"}]})"),
      text_seed("abuts",
                R"({"name":"Ab","style":"plaster-claria","storeys":2,"wings":[{"at":[0,0],"length":4,"along":"x"},{"at":[1,2],"length":3,"along":"z","storeys":1},)"
                R"({"at":[4,0],"length":2,"along":"x"}],"chimneys":[[1,1]],)"
                R"("extras":[{"kind":"porch","storey":0,"at":[2,0],"side":"south"},{"kind":"balcony","storey":1,"at":[0,1],"side":"west"}]})"),
      text_seed("yard",
                R"({"name":"Y","style":"stone-amos","storeys":255,"wings":[{"at":[3,3],"length":2,"along":"z"}],"chimneys":[[3,3]],)"
                R"("yard":{"at":[250,1],"size":[10,255],"fence":true},"inside":{"rooms":[{"storey":0,"at":[4,6],"floor":"a","walls":"b","windowLight":true}]}})"),
      text_seed("far", R"({"name":"F","style":"timber-trisken","roof":"hip","storeys":3,"wings":[[[255,255],255,"z"],[[0,0],0,"x"],[[254,0],255,"x",1]]})"),
      text_seed("no-style", R"({"name":"N","style":"mud","storeys":1,"wings":[{"at":[0,0],"length":1,"along":"x"}]})"),
  };
}
