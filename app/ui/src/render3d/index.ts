// The 3D pages' renderer module: readers, posing, the console's rules, the
// camera and the WebGL2 renderer.
export * from "./blob";
export * from "./camera";
export * from "./console";
export * from "./pose";
export * from "./renderer";
export * from "./marks";
