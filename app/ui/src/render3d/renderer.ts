// The one WebGL2 renderer of the 3D pages. Console mode draws into a
// 224-line target with snapped corners, no depth buffer and the depth-table
// order, each run of polygons once opaque and semi-transparent runs again
// with their blend rate, then dithers and cuts colours to 5 bits; the target
// is scaled up to the canvas without smoothing. Full-resolution mode draws
// the same streams at the canvas's size with a depth buffer. In console mode
// corner positions are computed on the CPU each frame (the order and the
// snapping need them) over one set of buffers holding every instance; at
// full resolution each mesh has its own buffers and atlas, uploaded once
// while the mesh is shown, and the vertex shader places its corners; an
// instance's parts whose bounding sphere is out of view are left out.

import { LIT, RAW, SEMI, TEXTURED, poly, type Mesh } from "./blob";
import { axes, eye, startOrbit, type Orbit } from "./camera";

import { blendRuns, drawOrder, orderKey, targetSize } from "./console";

export interface RenderOptions {
  mode: string; // "psx", else full resolution
  dither: boolean;
  look: "textured" | "groups";
  focal: number;
  background: [number, number, number];
  picking: boolean;
  shade: [number, number];
  light: [number, number, number];
  farMin: number;
  hideFill: boolean;
  /** At full resolution, leave out instances whose bounding sphere is outside the view. */
  cull: boolean;
  /** Clear to a see-through background, so the picture can be laid over another. */
  clear: "opaque" | "transparent";
}

/** A view held in place of the orbit camera: the eye, its three axes (y down) and the depth range drawn. */
export interface FixedView {
  eye: [number, number, number];
  right: [number, number, number];
  down: [number, number, number];
  forward: [number, number, number];
  near: number;
  far: number;
}

/** Polygons [first, first + count) of a mesh with their bounding sphere (mesh-local x, y, z and radius). */
export interface MeshPart {
  first: number;
  count: number;
  sphere: [number, number, number, number];
}

export interface Instance {
  mesh: Mesh;
  position: [number, number, number];
  rotY: number;
  /** Culled and hidden one by one; without them the whole mesh is one part. */
  parts?: readonly MeshPart[];
  /** Indexes of parts not drawn. */
  hidden?: ReadonlySet<number>;
  /** At full resolution, coloured from the drape picture (when one is set) instead of its own colours. */
  draped?: boolean;
}

/** A picture laid over draped instances from above, repeating: texture s = x × sx + ox, t = z × sz + oz. */
export interface Drape {
  source: TexImageSource;
  map: [number, number, number, number];
}

const LIGHT = (() => {
  const l = [-0.45, -0.75, -0.5];
  const n = Math.hypot(l[0], l[1], l[2]);
  return [l[0] / n, l[1] / n, l[2] / n] as [number, number, number];
})();

export function defaultOptions(): RenderOptions {
  return {
    mode: "psx",
    dither: true,
    look: "textured",
    focal: 512,
    background: [0, 0, 0],
    picking: false,
    shade: [0.8, 0.3],
    light: LIGHT,
    farMin: 0,
    hideFill: false,
    cull: false,
    clear: "opaque",
  };
}

// Both shaders are compiled in variants: CONSOLE (snapped corners from
// a_clip, nearest texels, dither and 5-bit colour), GROUPS (draw-group
// colours) and TEXTURES (left out for meshes without textured polygons).
const ATTRIBUTES = ["a_clip", "a_pos", "a_normal", "a_colour", "a_uv", "a_tile", "a_info", "a_id"];

const VERTEX = `
in vec4 a_clip;
in vec3 a_pos;
uniform vec4 u_place;    // the instance's place and turn about y
uniform int u_idBase;    // the number of the instance's first polygon
uniform vec3 u_eye;
uniform vec3 u_right;
uniform vec3 u_down;
uniform vec3 u_forward;
uniform vec4 u_proj;     // x and y scale, depth scale and offset
in vec3 a_normal;
in vec4 a_colour;
in vec2 a_uv;
in vec4 a_tile;
in float a_info;
in float a_id;
uniform vec2 u_shade;
uniform vec3 u_light;
out vec4 v_colour;
out vec2 v_ground;       // world x and z
out vec2 v_uv;
flat out vec4 v_tile;
flat out int v_info;
flat out int v_id;
void main() {
#ifndef CONSOLE
  {
    float c = cos(u_place.w), s = sin(u_place.w);
    vec3 world = vec3(c * a_pos.x + s * a_pos.z, a_pos.y, -s * a_pos.x + c * a_pos.z) + u_place.xyz;
    v_ground = world.xz;
    vec3 d = world - u_eye;
    vec3 v = vec3(dot(u_right, d), dot(u_down, d), dot(u_forward, d));
    // Perspective with y down in view space and up in clip space.
    gl_Position = vec4(v.x * u_proj.x, -v.y * u_proj.y, u_proj.z * v.z + u_proj.w, v.z);
  }
#else
  gl_Position = a_clip;
  v_ground = vec2(0.0);
#endif
  int info = int(a_info);
  float k = 1.0;
  if ((info & ${LIT}) != 0) {
    float l = length(a_normal) > 0.0 ? max(dot(normalize(a_normal), u_light), 0.0) : 0.5;
    k = u_shade.x + u_shade.y * l;
  }
  v_colour = vec4(a_colour.rgb * 255.0 * k, 255.0);
  v_uv = a_uv;
  v_tile = a_tile;
  v_info = info;
#ifdef CONSOLE
  v_id = int(a_id);
#else
  v_id = int(a_id) + u_idBase;
#endif
}`;

const FRAGMENT = `
precision highp float;
precision highp int;
in vec4 v_colour;
in vec2 v_ground;
in vec2 v_uv;
flat in vec4 v_tile;
flat in int v_info;
flat in int v_id;
uniform sampler2D u_atlas;
uniform sampler2D u_drape;
uniform bool u_draped;   // the instance takes its colour from the drape
uniform vec4 u_drapeMap; // texture s = x * [0] + [1], t = z * [2] + [3]
uniform int u_pass;      // 0 opaque, 1 blend, 2 pick, 3 highlight
uniform bool u_dither;
uniform float u_rows;    // target height, rows counted from the top
out vec4 o_colour;
const float D[16] = float[16](-4.0, 0.0, -3.0, 1.0, 2.0, -2.0, 3.0, -1.0, -3.0, 1.0, -4.0, 0.0, 3.0, -1.0, 2.0, -2.0);
#ifdef TEXTURES
vec4 texel(ivec2 p) { return texelFetch(u_atlas, clamp(p, ivec2(v_tile.xy), ivec2(v_tile.zw)), 0); }
vec4 smooth_texel() {
  vec2 f = v_uv - 0.5;
  vec2 b = floor(f);
  vec2 w = f - b;
  vec4 sum = vec4(0.0);
  float weight = 0.0;
  for (int j = 0; j < 2; j++) for (int i = 0; i < 2; i++) {
    vec4 t = texel(ivec2(b) + ivec2(i, j));
    float s = (i == 0 ? 1.0 - w.x : w.x) * (j == 0 ? 1.0 - w.y : w.y);
    if (t.a * 255.0 > 96.0) { sum += t * s; weight += s; }
  }
  return weight > 0.0 ? vec4(sum.rgb / weight, texel(ivec2(floor(v_uv))).a) : texel(ivec2(floor(v_uv)));
}
#endif
vec3 hue(float g) {
  float h = fract(g * 0.618034) * 6.0;
  float f = fract(h);
  int s = int(floor(h)) % 6;
  vec3 c = s == 0 ? vec3(1.0, f, 0.0) : s == 1 ? vec3(1.0 - f, 1.0, 0.0) : s == 2 ? vec3(0.0, 1.0, f)
         : s == 3 ? vec3(0.0, 1.0 - f, 1.0) : s == 4 ? vec3(f, 0.0, 1.0) : vec3(1.0, 0.0, 1.0 - f);
  return 64.0 + 191.0 * c;
}
void main() {
  if (u_pass == 3) { o_colour = vec4(0.23, 0.51, 0.96, 0.35); return; }
  if (u_pass == 4) { o_colour = vec4(1.0); return; }
  int flags = v_info & 255;
  bool textured = (flags & ${TEXTURED}) != 0;
  vec3 c;
  bool semi_texel = true;
  c = v_colour.rgb;
#ifndef CONSOLE
  if (u_draped) c = texture(u_drape, vec2(v_ground.x * u_drapeMap.x + u_drapeMap.y, v_ground.y * u_drapeMap.z + u_drapeMap.w)).rgb * 255.0;
#endif
#ifdef TEXTURES
  if (textured) {
#ifdef CONSOLE
    vec4 t = texel(ivec2(floor(v_uv)));
#else
    vec4 t = smooth_texel();
#endif
    float a = t.a * 255.0;
    if (a < 32.0) discard;
    semi_texel = abs(a - 128.0) <= 32.0;
    c = (flags & ${RAW}) != 0 ? t.rgb * 255.0 : min(t.rgb * 255.0 * v_colour.rgb / 128.0, vec3(255.0));
  }
#endif
  bool semi = (flags & ${SEMI}) != 0 && semi_texel;
  if (u_pass == 2) {
    int id = v_id + 1;
    o_colour = vec4(float(id & 255), float((id >> 8) & 255), float((id >> 16) & 255), 255.0) / 255.0;
    return;
  }
  if (u_pass == 0 && semi) discard;
  if (u_pass == 1 && !semi) discard;
#ifdef GROUPS
  {
    float lum = clamp(1.4 * dot(c, vec3(0.299, 0.587, 0.114)) / 255.0, 0.0, 1.0);
    c = hue(float(v_info >> 16)) * (0.45 + 0.55 * lum);
  }
#endif
#ifdef CONSOLE
  {
    if (u_dither && !(textured && (flags & ${RAW}) != 0)) {
      int x = int(gl_FragCoord.x) & 3;
      int y = int(u_rows - 1.0 - floor(gl_FragCoord.y)) & 3;
      c += D[y * 4 + x];
    }
    vec3 q = floor(clamp(floor(c), 0.0, 255.0) / 8.0);
    c = 8.0 * q + floor(q / 4.0);
  }
#endif
  o_colour = vec4(clamp(c, 0.0, 255.0) / 255.0, 1.0);
}`;

// Per polygon of a mesh or of the console set: side count, semi, blend rate.
interface Polygons {
  polygons: number;
  sides: Uint8Array;
  semi: Uint8Array;
  abr: Uint8Array;
  corner: Uint32Array; // per corner: the vertex index in its mesh
  // Where each polygon's triangles start in the index list (one more entry for the end).
  firstIndex: Uint32Array;
  semis: Uint32Array; // the semi-transparent polygons
  textured: boolean; // any polygon textured
}

// The console set: every instance's polygons in one set of buffers.
interface Built extends Polygons {
  corners: number; // polygons × 4
  owner: Uint32Array; // per polygon: its instance
  otFar: Uint8Array;
}

// One mesh's buffers and atlas on the GPU.
interface MeshGpu extends Polygons {
  vao: WebGLVertexArrayObject;
  buffers: WebGLBuffer[];
  pos: WebGLBuffer;
  all: WebGLBuffer;
  atlas: WebGLTexture;
  local: Float32Array; // per corner: x, y, z in the mesh
  bytes: number;
}

/** What the last frame drew. */
export interface DrawnCount {
  /** Parts drawn (an instance without parts is one part). */
  parts: number;
  polygons: number;
}

function compile(gl: WebGL2RenderingContext, type: number, source: string): WebGLShader {
  const s = gl.createShader(type)!;
  gl.shaderSource(s, source);
  gl.compileShader(s);
  if (!gl.getShaderParameter(s, gl.COMPILE_STATUS)) throw new Error(gl.getShaderInfoLog(s) ?? "shader");
  return s;
}

// A mesh's per-corner streams and per-polygon facts. `rowsAbove` moves its
// atlas rows down (the console set stacks atlases); `idBase` numbers its polygons.
function meshStreams(m: Mesh, rowsAbove: number, idBase: number) {
  const P = m.polys;
  const polygons = P.count;
  const corners = polygons * 4;
  const out = {
    normal: new Float32Array(corners * 3),
    colour: new Uint8Array(corners * 4),
    uv: new Float32Array(corners * 2),
    tile: new Float32Array(corners * 4),
    info: new Float32Array(corners),
    id: new Float32Array(corners),
    polys: {
      polygons,
      sides: new Uint8Array(polygons),
      semi: new Uint8Array(polygons),
      abr: new Uint8Array(polygons),
      corner: new Uint32Array(corners),
      firstIndex: new Uint32Array(polygons + 1),
      semis: new Uint32Array(0),
      textured: false,
    } as Polygons,
  };
  const b = out.polys;
  const semis: number[] = [];
  for (let i = 0; i < polygons; i++) {
    const flags = poly.flags(P, i);
    if (flags & TEXTURED) b.textured = true;
    b.sides[i] = poly.n(P, i);
    b.semi[i] = flags & SEMI ? 1 : 0;
    if (flags & SEMI) semis.push(i);
    b.abr[i] = poly.abr(P, i);
    const t = poly.tile(P, i);
    const rect = t < m.tiles.length ? m.tiles[t] : null;
    const info = flags | (poly.abr(P, i) << 8) | (poly.group(P, i) << 16);
    for (let k = 0; k < 4; k++) {
      const c = i * 4 + k;
      b.corner[c] = poly.vertex(P, i, k);
      const ni = poly.normal(P, i, k);
      if (flags & LIT && ni < m.normalCount) {
        for (let a = 0; a < 3; a++) out.normal[c * 3 + a] = m.normals[ni * 4 + a] / 4096;
      }
      out.colour.set(poly.colour(P, i, k), c * 4);
      out.uv[c * 2] = poly.u(P, i, k);
      out.uv[c * 2 + 1] = poly.v(P, i, k) + rowsAbove;
      if (rect) {
        out.tile[c * 4] = rect.x;
        out.tile[c * 4 + 1] = rect.y + rowsAbove;
        out.tile[c * 4 + 2] = rect.x + rect.w - 1;
        out.tile[c * 4 + 3] = rect.y + rowsAbove + rect.h - 1;
      }
      out.info[c] = info;
      out.id[c] = idBase + i;
    }
  }
  b.semis = Uint32Array.from(semis);
  return out;
}

// Every polygon's triangles (0, 1, 2) and for quads (1, 3, 2), corners counted
// from `base`; a polygon with a corner past its vertices draws nothing.
function triangleList(b: Polygons, vertexCount: (p: number) => number, base = 0): Uint32Array {
  const all = new Uint32Array(b.polygons * 6);
  let n = 0;
  for (let p = 0; p < b.polygons; p++) {
    b.firstIndex[p] = n;
    let inside = true;
    for (let k = 0; k < Math.max(3, Math.min(4, b.sides[p])); k++) if (b.corner[p * 4 + k] >= vertexCount(p)) inside = false;
    if (!inside) continue;
    const c = base + p * 4;
    all[n++] = c;
    all[n++] = c + 1;
    all[n++] = c + 2;
    if (b.sides[p] === 4) {
      all[n++] = c + 1;
      all[n++] = c + 3;
      all[n++] = c + 2;
    }
  }
  b.firstIndex[b.polygons] = n;
  return all.subarray(0, n);
}

const ATLAS_PARAMETERS = (gl: WebGL2RenderingContext) => [
  [gl.TEXTURE_MIN_FILTER, gl.NEAREST],
  [gl.TEXTURE_MAG_FILTER, gl.NEAREST],
  [gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE],
  [gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE],
];

export class Renderer {
  readonly gl: WebGL2RenderingContext;
  options: RenderOptions = defaultOptions();
  camera: Orbit = startOrbit();
  /** When set, frames are drawn from this view instead of the orbit camera. */
  view: FixedView | null = null;
  onPick: ((polygon: number) => void) | null = null;
  /** What the last frame drew. */
  drawnCount: DrawnCount = { parts: 0, polygons: 0 };
  private shownParts: number[][] = [];
  private drape: { tex: WebGLTexture; map: Drape["map"] } | null = null;

  private programs = new Map<string, WebGLProgram>();
  private program: WebGLProgram | null = null;
  // This frame's uniform values, set again on each program the frame uses.
  private values = new Map<string, [string, number[]]>();
  private buffers = new Map<string, WebGLBuffer>();
  private vao: WebGLVertexArrayObject;
  private atlas: WebGLTexture;
  private target: { fb: WebGLFramebuffer; tex: WebGLTexture; w: number; h: number } | null = null;
  private instances: Instance[] = [];
  private vertices: Array<Int16Array | Float32Array> = [];
  private firstPolygon: number[] = [0]; // per instance, one more entry for the end
  private built: Built | null = null; // the console set, made when first drawn
  private meshes = new Map<Mesh, MeshGpu>();
  private highlight = -1;
  private picked = -1;
  private cursor: [number, number] | null = null;
  private uniforms = new Map<WebGLProgram, Map<string, WebGLUniformLocation | null>>();
  private clip = new Float32Array(0);

  constructor(readonly canvas: HTMLCanvasElement) {
    const gl = canvas.getContext("webgl2", { antialias: false, preserveDrawingBuffer: true, depth: true });
    if (!gl) throw new Error("WebGL 2 is not available");
    this.gl = gl;
    this.variant(false, false, true);
    this.vao = gl.createVertexArray()!;
    this.atlas = gl.createTexture()!;
  }

  // The program of one variant, compiled on first use; every variant has the same attribute places.
  private variant(console: boolean, groups: boolean, textures: boolean): WebGLProgram {
    const key = `${+console}${+groups}${+textures}`;
    const had = this.programs.get(key);
    if (had) return had;
    const gl = this.gl;
    const defines = [console && "CONSOLE", groups && "GROUPS", textures && "TEXTURES"].filter(Boolean).map((d) => `#define ${d}\n`).join("");
    const head = `#version 300 es\n${defines}`;
    const p = gl.createProgram()!;
    gl.attachShader(p, compile(gl, gl.VERTEX_SHADER, head + VERTEX));
    gl.attachShader(p, compile(gl, gl.FRAGMENT_SHADER, head + FRAGMENT));
    ATTRIBUTES.forEach((name, at) => gl.bindAttribLocation(p, at, name));
    gl.linkProgram(p);
    if (!gl.getProgramParameter(p, gl.LINK_STATUS)) throw new Error(gl.getProgramInfoLog(p) ?? "program");
    this.programs.set(key, p);
    return p;
  }

  // Uses the variant for this frame's mode and look, with or without textures.
  private useVariant(textures: boolean): void {
    const o = this.options;
    const p = this.variant(o.mode === "psx", o.look === "groups", textures);
    if (p === this.program) return;
    this.gl.useProgram(p);
    this.program = p;
    for (const [name, [kind, v]] of this.values) this.apply(name, kind, v);
  }

  private apply(name: string, kind: string, v: number[]) {
    const gl = this.gl;
    const p = this.program!;
    let at = this.uniforms.get(p)?.get(name);
    if (at === undefined) {
      at = gl.getUniformLocation(p, name);
      if (!this.uniforms.has(p)) this.uniforms.set(p, new Map());
      this.uniforms.get(p)!.set(name, at);
    }
    if (at === null) return;
    if (kind === "i") gl.uniform1i(at, v[0]);
    else if (v.length === 1) gl.uniform1f(at, v[0]);
    else if (v.length === 2) gl.uniform2f(at, v[0], v[1]);
    else if (v.length === 3) gl.uniform3f(at, v[0], v[1], v[2]);
    else gl.uniform4f(at, v[0], v[1], v[2], v[3]);
  }

  // Sets a uniform for the program in use and any the frame uses after it.
  private set(name: string, kind: "i" | "f", ...v: number[]) {
    this.values.set(name, [kind, v]);
    if (this.program) this.apply(name, kind, v);
  }

  setOptions(options: Partial<RenderOptions>): void {
    this.options = { ...this.options, ...options };
  }

  setMesh(mesh: Mesh | null): void {
    this.setInstances(mesh ? [{ mesh, position: [0, 0, 0], rotY: 0 }] : []);
  }

  setHighlight(polygon: number): void {
    this.highlight = polygon;
  }

  /** Lays a picture over the draped instances (mip-mapped, repeating), or takes it away. */
  setDrape(drape: Drape | null): void {
    const gl = this.gl;
    if (this.drape) gl.deleteTexture(this.drape.tex);
    this.drape = null;
    if (!drape) return;
    const tex = gl.createTexture()!;
    gl.bindTexture(gl.TEXTURE_2D, tex);
    gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA8, gl.RGBA, gl.UNSIGNED_BYTE, drape.source);
    gl.generateMipmap(gl.TEXTURE_2D);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR_MIPMAP_NEAREST);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.LINEAR);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.REPEAT);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.REPEAT);
    const aniso = gl.getExtension("EXT_texture_filter_anisotropic");
    if (aniso) gl.texParameterf(gl.TEXTURE_2D, aniso.TEXTURE_MAX_ANISOTROPY_EXT, Math.min(4, gl.getParameter(aniso.MAX_TEXTURE_MAX_ANISOTROPY_EXT)));
    this.drape = { tex, map: drape.map };
  }

  setCursor(cursor: [number, number] | null): void {
    this.cursor = cursor;
  }

  // The rest shape when none, else the posed positions of an instance's mesh
  // (the first's unless told); at full resolution instances sharing a mesh share its shape.
  setVertices(vertices: Int16Array | Float32Array | null, instance = 0): void {
    if (instance < 0 || instance >= this.instances.length) return;
    const mesh = this.instances[instance].mesh;
    this.vertices[instance] = vertices ?? mesh.verts;
    const g = this.meshes.get(mesh);
    if (g) {
      this.placeLocal(g, this.vertices[instance]);
      const gl = this.gl;
      gl.bindBuffer(gl.ARRAY_BUFFER, g.pos);
      gl.bufferSubData(gl.ARRAY_BUFFER, 0, g.local);
    }
  }

  /** The bytes of the buffers and textures the shown meshes hold on the GPU. */
  get gpuBytes(): number {
    let n = 0;
    for (const g of this.meshes.values()) n += g.bytes;
    return n;
  }

  /** The parts of an instance the last full-resolution frame drew (0 for an instance without parts). */
  partsDrawn(instance: number): readonly number[] {
    return this.shownParts[instance] ?? [];
  }

  /** How many meshes have their buffers on the GPU. */
  get gpuMeshes(): number {
    return this.meshes.size;
  }

  // The mesh-local position of every corner.
  private placeLocal(g: MeshGpu, verts: Int16Array | Float32Array): void {
    for (let c = 0; c < g.polygons * 4; c++) {
      const v = g.corner[c];
      if (v * 4 + 2 >= verts.length) continue;
      g.local[c * 3] = verts[v * 4];
      g.local[c * 3 + 1] = verts[v * 4 + 1];
      g.local[c * 3 + 2] = verts[v * 4 + 2];
    }
  }

  // Meshes no instance shows any more give back their buffers and atlas.
  private dropMesh(g: MeshGpu): void {
    const gl = this.gl;
    for (const b of g.buffers) gl.deleteBuffer(b);
    gl.deleteVertexArray(g.vao);
    gl.deleteTexture(g.atlas);
  }

  setInstances(instances: Instance[]): void {
    this.instances = instances;
    this.vertices = instances.map((i) => i.mesh.verts);
    this.highlight = -1;
    this.built = null;
    this.firstPolygon = [0];
    for (const i of instances) this.firstPolygon.push(this.firstPolygon[this.firstPolygon.length - 1] + i.mesh.polys.count);
    const shown = new Set(instances.map((i) => i.mesh));
    for (const [mesh, g] of this.meshes) {
      if (shown.has(mesh)) continue;
      this.dropMesh(g);
      this.meshes.delete(mesh);
    }
  }

  private attribute(name: string, buffer: WebGLBuffer, data: ArrayBufferView, size: number, type: number, normalised: boolean, usage?: number) {
    const gl = this.gl;
    const at = ATTRIBUTES.indexOf(name);
    gl.bindBuffer(gl.ARRAY_BUFFER, buffer);
    gl.bufferData(gl.ARRAY_BUFFER, data, usage ?? gl.STATIC_DRAW);
    if (at < 0) return;
    gl.enableVertexAttribArray(at);
    gl.vertexAttribPointer(at, size, type, normalised, 0, 0);
  }

  private uploadAtlas(tex: WebGLTexture, width: number, height: number, rgba: Uint8Array) {
    const gl = this.gl;
    gl.bindTexture(gl.TEXTURE_2D, tex);
    gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA8, width, height, 0, gl.RGBA, gl.UNSIGNED_BYTE, rgba);
    for (const [k, v] of ATLAS_PARAMETERS(gl)) gl.texParameteri(gl.TEXTURE_2D, k, v);
  }

  // A mesh's buffers and atlas, uploaded the first time it is drawn.
  private meshGpu(mesh: Mesh, verts: Int16Array | Float32Array): MeshGpu {
    const had = this.meshes.get(mesh);
    if (had) return had;
    const gl = this.gl;
    const st = meshStreams(mesh, 0, 0);
    const names = ["a_pos", "a_normal", "a_colour", "a_uv", "a_tile", "a_info", "a_id", "all"];
    const buffers = names.map(() => gl.createBuffer()!);
    const g: MeshGpu = {
      ...st.polys,
      vao: gl.createVertexArray()!,
      buffers,
      pos: buffers[0],
      all: buffers[7],
      atlas: gl.createTexture()!,
      local: new Float32Array(st.polys.polygons * 12),
      bytes: 0,
    };
    this.placeLocal(g, verts);
    const all = triangleList(g, () => verts.length / 4);
    gl.bindVertexArray(g.vao);
    this.attribute("a_pos", buffers[0], g.local, 3, gl.FLOAT, false, gl.DYNAMIC_DRAW);
    this.attribute("a_normal", buffers[1], st.normal, 3, gl.FLOAT, false);
    this.attribute("a_colour", buffers[2], st.colour, 4, gl.UNSIGNED_BYTE, true);
    this.attribute("a_uv", buffers[3], st.uv, 2, gl.FLOAT, false);
    this.attribute("a_tile", buffers[4], st.tile, 4, gl.FLOAT, false);
    this.attribute("a_info", buffers[5], st.info, 1, gl.FLOAT, false);
    this.attribute("a_id", buffers[6], st.id, 1, gl.FLOAT, false);
    gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, g.all);
    gl.bufferData(gl.ELEMENT_ARRAY_BUFFER, all, gl.STATIC_DRAW);
    gl.bindVertexArray(null);
    this.uploadAtlas(g.atlas, Math.max(1, mesh.atlas.width), Math.max(1, mesh.atlas.height), mesh.atlas.width * mesh.atlas.height > 0 ? mesh.atlas.rgba : new Uint8Array(4));
    // Per corner: position 12, normal 12, colour 4, uv 8, tile 16, info 4, id 4.
    g.bytes = g.polygons * 4 * 60 + all.length * 4 + Math.max(1, mesh.atlas.width * mesh.atlas.height) * 4;
    this.meshes.set(mesh, g);
    return g;
  }

  // The console set: every instance in one set of buffers, atlases stacked vertically.
  private consoleSet(): Built {
    if (this.built) return this.built;
    const gl = this.gl;
    const instances = this.instances;
    const polygons = this.firstPolygon[instances.length];
    const corners = polygons * 4;
    const normal = new Float32Array(corners * 3);
    const colour = new Uint8Array(corners * 4);
    const uv = new Float32Array(corners * 2);
    const tile = new Float32Array(corners * 4);
    const info = new Float32Array(corners);
    const id = new Float32Array(corners);
    const b: Built = {
      corners,
      polygons,
      owner: new Uint32Array(polygons),
      sides: new Uint8Array(polygons),
      semi: new Uint8Array(polygons),
      abr: new Uint8Array(polygons),
      otFar: new Uint8Array(polygons),
      corner: new Uint32Array(corners),
      firstIndex: new Uint32Array(polygons + 1),
      semis: new Uint32Array(0),
      textured: false,
    };
    const width = Math.max(1, ...instances.map((i) => i.mesh.atlas.width));
    const height = Math.max(1, instances.reduce((h, i) => h + i.mesh.atlas.height, 0));
    const pixels = new Uint8Array(width * height * 4);
    let rowsAbove = 0;
    instances.forEach((inst, which) => {
      const m = inst.mesh;
      for (let y = 0; y < m.atlas.height; y++) {
        pixels.set(m.atlas.rgba.subarray(y * m.atlas.width * 4, (y + 1) * m.atlas.width * 4), ((rowsAbove + y) * width) * 4);
      }
      const g = this.firstPolygon[which];
      const st = meshStreams(m, rowsAbove, g);
      const n = m.polys.count;
      b.owner.fill(which, g, g + n);
      b.otFar.fill(m.otFar ? 1 : 0, g, g + n);
      b.sides.set(st.polys.sides, g);
      b.semi.set(st.polys.semi, g);
      b.abr.set(st.polys.abr, g);
      b.corner.set(st.polys.corner, g * 4);
      if (st.polys.textured) b.textured = true;
      normal.set(st.normal, g * 12);
      colour.set(st.colour, g * 16);
      uv.set(st.uv, g * 8);
      tile.set(st.tile, g * 16);
      info.set(st.info, g * 4);
      id.set(st.id, g * 4);
      rowsAbove += m.atlas.height;
    });
    this.built = b;
    this.clip = new Float32Array(corners * 4);
    gl.bindVertexArray(this.vao);
    const buffer = (name: string) => {
      if (!this.buffers.has(name)) this.buffers.set(name, gl.createBuffer()!);
      return this.buffers.get(name)!;
    };
    this.attribute("a_clip", buffer("a_clip"), this.clip, 4, gl.FLOAT, false, gl.DYNAMIC_DRAW);
    this.attribute("a_normal", buffer("a_normal"), normal, 3, gl.FLOAT, false);
    this.attribute("a_colour", buffer("a_colour"), colour, 4, gl.UNSIGNED_BYTE, true);
    this.attribute("a_uv", buffer("a_uv"), uv, 2, gl.FLOAT, false);
    this.attribute("a_tile", buffer("a_tile"), tile, 4, gl.FLOAT, false);
    this.attribute("a_info", buffer("a_info"), info, 1, gl.FLOAT, false);
    this.attribute("a_id", buffer("a_id"), id, 1, gl.FLOAT, false);
    gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, buffer("index"));
    gl.bindVertexArray(null);
    this.uploadAtlas(this.atlas, width, height, pixels);
    return b;
  }

  // The eye and axes frames are drawn from: the held view, else the orbit camera's.
  private viewAxes(): { e: [number, number, number]; right: number[]; down: number[]; forward: number[] } {
    if (this.view) return { e: this.view.eye, right: this.view.right, down: this.view.down, forward: this.view.forward };
    return { e: eye(this.camera), ...axes(this.camera) };
  }

  // The view position of every corner of every polygon of the console set.
  private viewPositions(b: Built): Float32Array {
    const out = new Float32Array(b.corners * 3);
    const { e, right, down, forward } = this.viewAxes();
    for (let p = 0; p < b.polygons; p++) {
      const inst = this.instances[b.owner[p]];
      const verts = this.vertices[b.owner[p]];
      const cs = Math.cos(inst.rotY), sn = Math.sin(inst.rotY);
      for (let k = 0; k < 4; k++) {
        const c = p * 4 + k;
        const v = b.corner[c];
        if (v * 4 + 2 >= verts.length) continue;
        const x0 = verts[v * 4], y0 = verts[v * 4 + 1], z0 = verts[v * 4 + 2];
        const x = cs * x0 + sn * z0 + inst.position[0] - e[0];
        const y = y0 + inst.position[1] - e[1];
        const z = -sn * x0 + cs * z0 + inst.position[2] - e[2];
        out[c * 3] = right[0] * x + right[1] * y + right[2] * z;
        out[c * 3 + 1] = down[0] * x + down[1] * y + down[2] * z;
        out[c * 3 + 2] = forward[0] * x + forward[1] * y + forward[2] * z;
      }
    }
    return out;
  }

  private ensureTarget(w: number, h: number) {
    const gl = this.gl;
    if (this.target && this.target.w === w && this.target.h === h) return this.target;
    if (this.target) {
      gl.deleteFramebuffer(this.target.fb);
      gl.deleteTexture(this.target.tex);
    }
    const tex = gl.createTexture()!;
    gl.bindTexture(gl.TEXTURE_2D, tex);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA8, w, h, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);
    const fb = gl.createFramebuffer()!;
    gl.bindFramebuffer(gl.FRAMEBUFFER, fb);
    gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, tex, 0);
    this.target = { fb, tex, w, h };
    return this.target;
  }

  // Index lists: each polygon's triangles (0, 1, 2) and for quads (1, 3, 2).
  private indices(b: Polygons, order: ArrayLike<number>): Uint32Array {
    const out = new Uint32Array(order.length * 6);
    let n = 0;
    for (let i = 0; i < order.length; i++) {
      const p = order[i];
      const c = p * 4;
      out[n++] = c;
      out[n++] = c + 1;
      out[n++] = c + 2;
      if (b.sides[p] === 4) {
        out[n++] = c + 1;
        out[n++] = c + 3;
        out[n++] = c + 2;
      }
    }
    return out.subarray(0, n);
  }

  private blendFor(abr: number) {
    const gl = this.gl;
    gl.enable(gl.BLEND);
    if (abr === 0 || abr === 3) {
      const a = abr === 0 ? 0.5 : 0.25;
      gl.blendColor(0, 0, 0, a);
      gl.blendEquation(gl.FUNC_ADD);
      gl.blendFunc(gl.CONSTANT_ALPHA, abr === 0 ? gl.CONSTANT_ALPHA : gl.ONE);
    } else {
      gl.blendEquation(abr === 1 ? gl.FUNC_ADD : gl.FUNC_REVERSE_SUBTRACT);
      gl.blendFunc(gl.ONE, gl.ONE);
    }
  }

  // Draws a frame; answers the polygon under the cursor when picking.
  render(): number {
    const gl = this.gl;
    const o = this.options;
    const console = o.mode === "psx";
    const cw = this.canvas.width, ch = this.canvas.height;
    const [w, h] = console ? targetSize(cw, ch) : [cw, ch];
    const target = console ? this.ensureTarget(w, h) : null;
    gl.bindFramebuffer(gl.FRAMEBUFFER, target ? target.fb : null);
    gl.viewport(0, 0, w, h);
    if (o.clear === "transparent") gl.clearColor(0, 0, 0, 0);
    else gl.clearColor(o.background[0] / 255, o.background[1] / 255, o.background[2] / 255, 1);
    gl.clearDepth(1);
    gl.clear(gl.COLOR_BUFFER_BIT | gl.DEPTH_BUFFER_BIT);
    const total = this.firstPolygon[this.instances.length];
    if (total === 0) {
      this.drawnCount = { parts: 0, polygons: 0 };
      this.present(target, w, h);
      return -1;
    }
    const focal = console ? o.focal : (o.focal * ch) / 224;
    gl.activeTexture(gl.TEXTURE0);
    this.program = null;
    this.values.clear();
    this.set("u_atlas", "i", 0);
    this.set("u_shade", "f", o.shade[0], o.shade[1]);
    this.set("u_light", "f", o.light[0], o.light[1], o.light[2]);
    this.set("u_dither", "i", o.dither ? 1 : 0);
    this.set("u_rows", "f", h);
    const pass = (n: number) => this.set("u_pass", "i", n);
    const picked = console ? this.renderConsole(w, h, focal, pass) : this.renderFull(w, h, focal, pass);
    gl.disable(gl.BLEND);
    gl.bindVertexArray(null);
    this.present(target, w, h);
    if (picked !== this.picked) {
      this.picked = picked;
      this.onPick?.(picked);
    }
    return picked;
  }

  // Draws an index list of a bound set of buffers.
  private drawIndices(b: Polygons, list: ArrayLike<number>) {
    const gl = this.gl;
    const idx = this.indices(b, list);
    if (!this.buffers.has("index")) this.buffers.set("index", gl.createBuffer()!);
    gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, this.buffers.get("index")!);
    gl.bufferData(gl.ELEMENT_ARRAY_BUFFER, idx, gl.DYNAMIC_DRAW);
    gl.drawElements(gl.TRIANGLES, idx.length, gl.UNSIGNED_INT, 0);
  }

  // The highlighted polygon (`local` in the bound buffers): a tint and its outline along corners 0, 1, 3, 2.
  private drawHighlight(b: Polygons, local: number, pass: (n: number) => void) {
    const gl = this.gl;
    gl.disable(gl.DEPTH_TEST);
    gl.enable(gl.BLEND);
    gl.blendEquation(gl.FUNC_ADD);
    gl.blendFunc(gl.SRC_ALPHA, gl.ONE_MINUS_SRC_ALPHA);
    pass(3);
    this.drawIndices(b, [local]);
    const c = local * 4;
    const loop = b.sides[local] === 4 ? [c, c + 1, c + 3, c + 2] : [c, c + 1, c + 2];
    gl.bufferData(gl.ELEMENT_ARRAY_BUFFER, new Uint32Array(loop), gl.DYNAMIC_DRAW);
    pass(4);
    gl.drawElements(gl.LINE_LOOP, loop.length, gl.UNSIGNED_INT, 0);
  }

  // Console mode: corners snapped on the CPU, polygons in the depth table's order.
  private renderConsole(w: number, h: number, focal: number, pass: (n: number) => void): number {
    const gl = this.gl;
    const o = this.options;
    const b = this.consoleSet();
    const view = this.viewPositions(b);
    const corner = (c: number): [number, number, number] => [view[c * 3], view[c * 3 + 1], view[c * 3 + 2]];
    const keys: Array<number | null> = [];
    for (let p = 0; p < b.polygons; p++) {
      const vs = [0, 1, 2, 3].slice(0, Math.max(3, b.sides[p])).map((k) => corner(p * 4 + k));
      const screen = vs.map((c) => {
        const z = Math.max(c[2], 1);
        return [Math.floor(w / 2 + (c[0] * focal) / z), Math.floor(h / 2 + (c[1] * focal) / z)] as [number, number];
      });
      keys.push(orderKey(vs, screen, focal, b.otFar[p] === 1));
      for (let k = 0; k < 4; k++) {
        const s = screen[Math.min(k, screen.length - 1)];
        this.clip.set([(2 * s[0]) / w - 1, 1 - (2 * s[1]) / h, 0, 1], (p * 4 + k) * 4);
      }
    }
    const order = drawOrder(keys);
    this.useVariant(b.textured);
    gl.bindVertexArray(this.vao);
    gl.bindBuffer(gl.ARRAY_BUFFER, this.buffers.get("a_clip")!);
    gl.bufferData(gl.ARRAY_BUFFER, this.clip, gl.DYNAMIC_DRAW);
    gl.bindTexture(gl.TEXTURE_2D, this.atlas);
    gl.disable(gl.DEPTH_TEST);
    gl.disable(gl.CULL_FACE);
    const semi = (p: number) => b.semi[p] === 1;
    const abr = (p: number) => b.abr[p];
    for (const run of blendRuns(order, semi, abr)) {
      const list = order.slice(run.start, run.end);
      gl.disable(gl.BLEND);
      pass(0);
      this.drawIndices(b, list);
      if (run.semi) {
        this.blendFor(run.abr);
        pass(1);
        this.drawIndices(b, list);
      }
    }
    this.drawnCount = { parts: this.instances.length, polygons: b.polygons };
    this.shownParts = this.instances.map((i) => (i.parts ? i.parts.map((_, k) => k).filter((k) => !i.hidden?.has(k)) : [0]));
    let picked = -1;
    if (o.picking && this.cursor) picked = this.pick(w, h, () => this.drawIndices(b, order), pass);
    if (this.highlight >= 0 && this.highlight < b.polygons) this.drawHighlight(b, this.highlight, pass);
    return picked;
  }

  // Full resolution: each mesh's own buffers, placed by the vertex shader, parts out of view left out.
  private renderFull(w: number, h: number, focal: number, pass: (n: number) => void): number {
    const gl = this.gl;
    const o = this.options;
    const near = this.view ? this.view.near : Math.max(1, 0.02 * this.camera.distance);
    const far = this.view ? this.view.far : Math.max(4 * this.camera.distance + 30000, o.farMin);
    const { e, right, down, forward } = this.viewAxes();
    const sx = (focal * 2) / w, sy = (focal * 2) / h;
    this.set("u_eye", "f", e[0], e[1], e[2]);
    this.set("u_right", "f", right[0], right[1], right[2]);
    this.set("u_down", "f", down[0], down[1], down[2]);
    this.set("u_forward", "f", forward[0], forward[1], forward[2]);
    this.set("u_proj", "f", sx, sy, (far + near) / (far - near), (-2 * far * near) / (far - near));
    this.set("u_drape", "i", 1);
    if (this.drape) {
      gl.activeTexture(gl.TEXTURE1);
      gl.bindTexture(gl.TEXTURE_2D, this.drape.tex);
      gl.activeTexture(gl.TEXTURE0);
      this.set("u_drapeMap", "f", ...this.drape.map);
    }
    const kx = Math.hypot(sx, 1), ky = Math.hypot(sy, 1);
    // Outside when past the near or far plane or a side plane by more than the radius.
    const outside = (wx: number, wy: number, wz: number, r: number) => {
      const d0 = wx - e[0], d1 = wy - e[1], d2 = wz - e[2];
      const x = right[0] * d0 + right[1] * d1 + right[2] * d2;
      const y = down[0] * d0 + down[1] * d1 + down[2] * d2;
      const z = forward[0] * d0 + forward[1] * d1 + forward[2] * d2;
      return z + r < near || z - r > far || (Math.abs(x) * sx - z) / kx > r || (Math.abs(y) * sy - z) / ky > r;
    };
    // Per instance: its buffers and the polygon ranges [from, to) to draw, neighbours merged.
    const draws: Array<{ which: number; g: MeshGpu; runs: number[] }> = [];
    let parts = 0, polygons = 0;
    this.shownParts = this.instances.map(() => []);
    this.instances.forEach((inst, which) => {
      const m = inst.mesh;
      if (m.polys.count === 0) return;
      const g = this.meshGpu(m, this.vertices[which]);
      const cs = Math.cos(inst.rotY), sn = Math.sin(inst.rotY);
      const bb = m.bbox;
      const list: readonly MeshPart[] = inst.parts ?? [
        { first: 0, count: m.polys.count, sphere: [(bb[0] + bb[3]) / 2, (bb[1] + bb[4]) / 2, (bb[2] + bb[5]) / 2, Math.hypot(bb[3] - bb[0], bb[4] - bb[1], bb[5] - bb[2]) / 2] },
      ];
      const runs: number[] = [];
      list.forEach((part, k) => {
        if (inst.hidden?.has(k) || part.count <= 0) return;
        const [px, py, pz, r] = part.sphere;
        if (o.cull && outside(cs * px + sn * pz + inst.position[0], py + inst.position[1], -sn * px + cs * pz + inst.position[2], r)) return;
        const from = Math.min(part.first, g.polygons), to = Math.min(part.first + part.count, g.polygons);
        parts += 1;
        polygons += to - from;
        this.shownParts[which].push(k);
        if (runs.length > 0 && runs[runs.length - 1] === from) runs[runs.length - 1] = to;
        else runs.push(from, to);
      });
      if (runs.length > 0) draws.push({ which, g, runs });
    });
    this.drawnCount = { parts, polygons };
    const use = (d: { which: number; g: MeshGpu }) => {
      const inst = this.instances[d.which];
      gl.bindVertexArray(d.g.vao);
      gl.bindTexture(gl.TEXTURE_2D, d.g.atlas);
      this.useVariant(d.g.textured);
      this.set("u_place", "f", inst.position[0], inst.position[1], inst.position[2], inst.rotY);
      this.set("u_idBase", "i", this.firstPolygon[d.which]);
      this.set("u_draped", "i", inst.draped && this.drape ? 1 : 0);
    };
    const drawAll = () => {
      for (const d of draws) {
        use(d);
        gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, d.g.all);
        for (let r = 0; r < d.runs.length; r += 2) {
          const from = d.g.firstIndex[d.runs[r]], to = d.g.firstIndex[d.runs[r + 1]];
          if (to > from) gl.drawElements(gl.TRIANGLES, to - from, gl.UNSIGNED_INT, from * 4);
        }
      }
    };
    gl.enable(gl.DEPTH_TEST);
    gl.depthFunc(gl.LEQUAL);
    gl.enable(gl.CULL_FACE);
    gl.frontFace(gl.CW);
    gl.cullFace(gl.BACK);
    gl.depthMask(true);
    gl.disable(gl.BLEND);
    pass(0);
    if (!o.hideFill) drawAll();
    // The semi-transparent polygons in view, far to near by their corners' mean depth.
    const semis: Array<{ d: number; p: number; depth: number }> = [];
    draws.forEach((d, di) => {
      if (d.g.semis.length === 0) return;
      const inst = this.instances[d.which];
      const cs = Math.cos(inst.rotY), sn = Math.sin(inst.rotY);
      for (const p of d.g.semis) {
        let shown = false;
        for (let r = 0; r < d.runs.length; r += 2) if (p >= d.runs[r] && p < d.runs[r + 1]) shown = true;
        if (!shown) continue;
        let sum = 0;
        for (let k = 0; k < d.g.sides[p]; k++) {
          const c = (p * 4 + k) * 3;
          const x0 = d.g.local[c], y0 = d.g.local[c + 1], z0 = d.g.local[c + 2];
          const x = cs * x0 + sn * z0 + inst.position[0] - e[0];
          const y = y0 + inst.position[1] - e[1];
          const z = -sn * x0 + cs * z0 + inst.position[2] - e[2];
          sum += forward[0] * x + forward[1] * y + forward[2] * z;
        }
        semis.push({ d: di, p, depth: sum / d.g.sides[p] });
      }
    });
    if (semis.length > 0 && !o.hideFill) {
      semis.sort((i, j) => j.depth - i.depth);
      gl.depthMask(false);
      pass(1);
      // Runs of one instance and one blend rate.
      for (let i = 0; i < semis.length; ) {
        let j = i + 1;
        const d = draws[semis[i].d], rate = d.g.abr[semis[i].p];
        while (j < semis.length && semis[j].d === semis[i].d && d.g.abr[semis[j].p] === rate) j++;
        use(d);
        this.blendFor(rate);
        this.drawIndices(d.g, semis.slice(i, j).map((s) => s.p));
        i = j;
      }
      gl.depthMask(true);
    }
    let picked = -1;
    if (o.picking && this.cursor) picked = this.pick(w, h, drawAll, pass);
    const total = this.firstPolygon[this.instances.length];
    if (this.highlight >= 0 && this.highlight < total) {
      let which = 0;
      while (this.firstPolygon[which + 1] <= this.highlight) which++;
      const g = this.meshGpu(this.instances[which].mesh, this.vertices[which]);
      use({ which, g });
      this.drawHighlight(g, this.highlight - this.firstPolygon[which], pass);
    }
    return picked;
  }

  // The polygons once more into the pixel under the cursor, each its index + 1.
  private pick(w: number, h: number, drawAll: () => void, pass: (n: number) => void) {
    const gl = this.gl;
    const [cx, cy] = this.cursor!;
    const x = Math.floor((cx * w) / this.canvas.clientWidth || 0);
    const y = h - 1 - Math.floor((cy * h) / this.canvas.clientHeight || 0);
    if (x < 0 || y < 0 || x >= w || y >= h) return -1;
    const before = new Uint8Array(4);
    gl.readPixels(x, y, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, before);
    gl.enable(gl.SCISSOR_TEST);
    gl.scissor(x, y, 1, 1);
    gl.disable(gl.BLEND);
    gl.clearColor(0, 0, 0, 0);
    gl.clear(gl.COLOR_BUFFER_BIT | gl.DEPTH_BUFFER_BIT);
    pass(2);
    gl.depthMask(true);
    drawAll();
    const got = new Uint8Array(4);
    gl.readPixels(x, y, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, got);
    // The picture's pixel goes back as it was.
    gl.clearColor(before[0] / 255, before[1] / 255, before[2] / 255, 1);
    gl.clear(gl.COLOR_BUFFER_BIT);
    gl.disable(gl.SCISSOR_TEST);
    return got[0] + (got[1] << 8) + (got[2] << 16) - 1;
  }

  private present(target: { fb: WebGLFramebuffer } | null, w: number, h: number) {
    if (!target) return;
    const gl = this.gl;
    gl.bindFramebuffer(gl.READ_FRAMEBUFFER, target.fb);
    gl.bindFramebuffer(gl.DRAW_FRAMEBUFFER, null);
    gl.blitFramebuffer(0, 0, w, h, 0, 0, this.canvas.width, this.canvas.height, gl.COLOR_BUFFER_BIT, gl.NEAREST);
    gl.bindFramebuffer(gl.FRAMEBUFFER, null);
  }

  // The drawn picture (the console target in console mode), rows from the top.
  readPicture(): { width: number; height: number; rgba: Uint8Array } {
    const gl = this.gl;
    const t = this.options.mode === "psx" ? this.target : null;
    const w = t ? t.w : this.canvas.width, h = t ? t.h : this.canvas.height;
    gl.bindFramebuffer(gl.FRAMEBUFFER, t ? t.fb : null);
    const raw = new Uint8Array(w * h * 4);
    gl.readPixels(0, 0, w, h, gl.RGBA, gl.UNSIGNED_BYTE, raw);
    gl.bindFramebuffer(gl.FRAMEBUFFER, null);
    const rgba = new Uint8Array(w * h * 4);
    for (let y = 0; y < h; y++) rgba.set(raw.subarray((h - 1 - y) * w * 4, (h - y) * w * 4), y * w * 4);
    return { width: w, height: h, rgba };
  }
}
