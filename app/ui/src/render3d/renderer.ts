// The one WebGL2 renderer of the 3D pages. Console mode draws into a
// 224-line target with snapped corners, no depth buffer and the depth-table
// order, each run of polygons once opaque and semi-transparent runs again
// with their blend rate, then dithers and cuts colours to 5 bits; the target
// is scaled up to the canvas without smoothing. Full-resolution mode draws
// the same streams at the canvas's size with a depth buffer. Corner
// positions are computed on the CPU each frame (the order needs them), so
// both modes share one shader pair.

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
}

export interface Instance {
  mesh: Mesh;
  position: [number, number, number];
  rotY: number;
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
  };
}

const VERTEX = `#version 300 es
in vec4 a_clip;
in vec3 a_normal;
in vec4 a_colour;
in vec2 a_uv;
in vec4 a_tile;
in float a_info;
in float a_id;
uniform vec2 u_shade;
uniform vec3 u_light;
out vec4 v_colour;
out vec2 v_uv;
flat out vec4 v_tile;
flat out int v_info;
flat out int v_id;
void main() {
  gl_Position = a_clip;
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
  v_id = int(a_id);
}`;

const FRAGMENT = `#version 300 es
precision highp float;
precision highp int;
in vec4 v_colour;
in vec2 v_uv;
flat in vec4 v_tile;
flat in int v_info;
flat in int v_id;
uniform sampler2D u_atlas;
uniform int u_pass;      // 0 opaque, 1 blend, 2 pick, 3 highlight
uniform bool u_console;
uniform bool u_dither;
uniform bool u_groups;
uniform float u_rows;    // target height, rows counted from the top
out vec4 o_colour;
const float D[16] = float[16](-4.0, 0.0, -3.0, 1.0, 2.0, -2.0, 3.0, -1.0, -3.0, 1.0, -4.0, 0.0, 3.0, -1.0, 2.0, -2.0);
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
  if (textured) {
    vec4 t = u_console ? texel(ivec2(floor(v_uv))) : smooth_texel();
    float a = t.a * 255.0;
    if (a < 32.0) discard;
    semi_texel = abs(a - 128.0) <= 32.0;
    c = (flags & ${RAW}) != 0 ? t.rgb * 255.0 : min(t.rgb * 255.0 * v_colour.rgb / 128.0, vec3(255.0));
  } else {
    c = v_colour.rgb;
  }
  bool semi = (flags & ${SEMI}) != 0 && semi_texel;
  if (u_pass == 2) {
    int id = v_id + 1;
    o_colour = vec4(float(id & 255), float((id >> 8) & 255), float((id >> 16) & 255), 255.0) / 255.0;
    return;
  }
  if (u_pass == 0 && semi) discard;
  if (u_pass == 1 && !semi) discard;
  if (u_groups) {
    float lum = clamp(1.4 * dot(c, vec3(0.299, 0.587, 0.114)) / 255.0, 0.0, 1.0);
    c = hue(float(v_info >> 16)) * (0.45 + 0.55 * lum);
  }
  if (u_console) {
    if (u_dither && !(textured && (flags & ${RAW}) != 0)) {
      int x = int(gl_FragCoord.x) & 3;
      int y = int(u_rows - 1.0 - floor(gl_FragCoord.y)) & 3;
      c += D[y * 4 + x];
    }
    vec3 q = floor(clamp(floor(c), 0.0, 255.0) / 8.0);
    c = 8.0 * q + floor(q / 4.0);
  }
  o_colour = vec4(clamp(c, 0.0, 255.0) / 255.0, 1.0);
}`;

interface Built {
  corners: number; // polygons × 4
  polygons: number;
  // Per polygon: which instance, its index in the mesh, side count, semi, abr.
  owner: Uint32Array;
  local: Uint32Array;
  sides: Uint8Array;
  semi: Uint8Array;
  abr: Uint8Array;
  otFar: Uint8Array;
  corner: Uint32Array; // per corner: the vertex index in its mesh
}

function compile(gl: WebGL2RenderingContext, type: number, source: string): WebGLShader {
  const s = gl.createShader(type)!;
  gl.shaderSource(s, source);
  gl.compileShader(s);
  if (!gl.getShaderParameter(s, gl.COMPILE_STATUS)) throw new Error(gl.getShaderInfoLog(s) ?? "shader");
  return s;
}

export class Renderer {
  readonly gl: WebGL2RenderingContext;
  options: RenderOptions = defaultOptions();
  camera: Orbit = startOrbit();
  onPick: ((polygon: number) => void) | null = null;

  private program: WebGLProgram;
  private buffers = new Map<string, WebGLBuffer>();
  private vao: WebGLVertexArrayObject;
  private atlas: WebGLTexture;
  private target: { fb: WebGLFramebuffer; tex: WebGLTexture; w: number; h: number } | null = null;
  private instances: Instance[] = [];
  private vertices: Array<Int16Array | Float32Array> = [];
  private built: Built | null = null;
  private highlight = -1;
  private picked = -1;
  private cursor: [number, number] | null = null;
  private uniforms = new Map<string, WebGLUniformLocation | null>();
  private clip = new Float32Array(0);

  constructor(readonly canvas: HTMLCanvasElement) {
    const gl = canvas.getContext("webgl2", { antialias: false, preserveDrawingBuffer: true, depth: true });
    if (!gl) throw new Error("WebGL 2 is not available");
    this.gl = gl;
    const p = gl.createProgram()!;
    gl.attachShader(p, compile(gl, gl.VERTEX_SHADER, VERTEX));
    gl.attachShader(p, compile(gl, gl.FRAGMENT_SHADER, FRAGMENT));
    gl.linkProgram(p);
    if (!gl.getProgramParameter(p, gl.LINK_STATUS)) throw new Error(gl.getProgramInfoLog(p) ?? "program");
    this.program = p;
    this.vao = gl.createVertexArray()!;
    this.atlas = gl.createTexture()!;
  }

  private uniform(name: string): WebGLUniformLocation | null {
    if (!this.uniforms.has(name)) this.uniforms.set(name, this.gl.getUniformLocation(this.program, name));
    return this.uniforms.get(name)!;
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

  // The rest shape when none, else the posed positions of the first mesh.
  setVertices(vertices: Int16Array | Float32Array | null): void {
    if (this.instances.length === 0) return;
    this.vertices[0] = vertices ?? this.instances[0].mesh.verts;
  }

  setCursor(cursor: [number, number] | null): void {
    this.cursor = cursor;
  }

  setInstances(instances: Instance[]): void {
    this.instances = instances;
    this.vertices = instances.map((i) => i.mesh.verts);
    this.highlight = -1;
    const gl = this.gl;
    const polygons = instances.reduce((n, i) => n + i.mesh.polys.count, 0);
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
      local: new Uint32Array(polygons),
      sides: new Uint8Array(polygons),
      semi: new Uint8Array(polygons),
      abr: new Uint8Array(polygons),
      otFar: new Uint8Array(polygons),
      corner: new Uint32Array(corners),
    };
    // Atlases stacked vertically: width the widest, height the sum.
    const width = Math.max(1, ...instances.map((i) => i.mesh.atlas.width));
    const height = Math.max(1, instances.reduce((h, i) => h + i.mesh.atlas.height, 0));
    const pixels = new Uint8Array(width * height * 4);
    let g = 0;
    let rowsAbove = 0;
    instances.forEach((inst, which) => {
      const m = inst.mesh;
      const P = m.polys;
      for (let y = 0; y < m.atlas.height; y++) {
        pixels.set(m.atlas.rgba.subarray(y * m.atlas.width * 4, (y + 1) * m.atlas.width * 4), ((rowsAbove + y) * width) * 4);
      }
      for (let i = 0; i < P.count; i++, g++) {
        const flags = poly.flags(P, i);
        b.owner[g] = which;
        b.local[g] = i;
        b.sides[g] = poly.n(P, i);
        b.semi[g] = flags & SEMI ? 1 : 0;
        b.abr[g] = poly.abr(P, i);
        b.otFar[g] = m.otFar ? 1 : 0;
        const t = poly.tile(P, i);
        const rect = t < m.tiles.length ? m.tiles[t] : null;
        for (let k = 0; k < 4; k++) {
          const c = g * 4 + k;
          b.corner[c] = poly.vertex(P, i, k);
          const ni = poly.normal(P, i, k);
          if (flags & LIT && ni < m.normalCount) {
            for (let a = 0; a < 3; a++) normal[c * 3 + a] = m.normals[ni * 4 + a] / 4096;
          }
          colour.set(poly.colour(P, i, k), c * 4);
          uv[c * 2] = poly.u(P, i, k);
          uv[c * 2 + 1] = poly.v(P, i, k) + rowsAbove;
          if (rect) tile.set([rect.x, rect.y + rowsAbove, rect.x + rect.w - 1, rect.y + rowsAbove + rect.h - 1], c * 4);
          info[c] = flags | (poly.abr(P, i) << 8) | (poly.group(P, i) << 16);
          id[c] = g;
        }
      }
      rowsAbove += m.atlas.height;
    });
    this.built = b;
    this.clip = new Float32Array(corners * 4);
    gl.bindVertexArray(this.vao);
    this.attribute("a_clip", this.clip, 4, gl.FLOAT, false, gl.DYNAMIC_DRAW);
    this.attribute("a_normal", normal, 3, gl.FLOAT, false);
    this.attribute("a_colour", colour, 4, gl.UNSIGNED_BYTE, true);
    this.attribute("a_uv", uv, 2, gl.FLOAT, false);
    this.attribute("a_tile", tile, 4, gl.FLOAT, false);
    this.attribute("a_info", info, 1, gl.FLOAT, false);
    this.attribute("a_id", id, 1, gl.FLOAT, false);
    if (!this.buffers.has("index")) this.buffers.set("index", gl.createBuffer()!);
    gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, this.buffers.get("index")!);
    gl.bindVertexArray(null);
    gl.bindTexture(gl.TEXTURE_2D, this.atlas);
    gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA8, width, height, 0, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
    for (const [k, v] of [
      [gl.TEXTURE_MIN_FILTER, gl.NEAREST],
      [gl.TEXTURE_MAG_FILTER, gl.NEAREST],
      [gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE],
      [gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE],
    ]) {
      gl.texParameteri(gl.TEXTURE_2D, k, v);
    }
  }

  private attribute(name: string, data: ArrayBufferView, size: number, type: number, normalised: boolean, usage?: number) {
    const gl = this.gl;
    const at = gl.getAttribLocation(this.program, name);
    if (!this.buffers.has(name)) this.buffers.set(name, gl.createBuffer()!);
    gl.bindBuffer(gl.ARRAY_BUFFER, this.buffers.get(name)!);
    gl.bufferData(gl.ARRAY_BUFFER, data, usage ?? gl.STATIC_DRAW);
    if (at < 0) return;
    gl.enableVertexAttribArray(at);
    gl.vertexAttribPointer(at, size, type, normalised, 0, 0);
  }

  // The view position of every corner of every polygon.
  private viewPositions(): Float32Array {
    const b = this.built!;
    const out = new Float32Array(b.corners * 3);
    const e = eye(this.camera);
    const { right, down, forward } = axes(this.camera);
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
  private indices(order: number[]): Uint32Array {
    const b = this.built!;
    const out = new Uint32Array(order.length * 6);
    let n = 0;
    for (const p of order) {
      const c = p * 4;
      out.set([c, c + 1, c + 2], n);
      n += 3;
      if (b.sides[p] === 4) {
        out.set([c + 1, c + 3, c + 2], n);
        n += 3;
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
    gl.clearColor(o.background[0] / 255, o.background[1] / 255, o.background[2] / 255, 1);
    gl.clearDepth(1);
    gl.clear(gl.COLOR_BUFFER_BIT | gl.DEPTH_BUFFER_BIT);
    const b = this.built;
    if (!b || b.polygons === 0) {
      this.present(target, w, h);
      return -1;
    }
    const view = this.viewPositions();
    const corner = (c: number): [number, number, number] => [view[c * 3], view[c * 3 + 1], view[c * 3 + 2]];
    let order: number[];
    const focal = console ? o.focal : (o.focal * ch) / 224;
    if (console) {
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
      order = drawOrder(keys);
    } else {
      const near = Math.max(1, 0.02 * this.camera.distance);
      const far = Math.max(4 * this.camera.distance + 30000, o.farMin);
      for (let c = 0; c < b.corners; c++) {
        const [x, y, z] = corner(c);
        // Perspective with y down in view space and up in clip space.
        const zc = ((far + near) / (far - near)) * z - (2 * far * near) / (far - near);
        this.clip.set([(x * focal * 2) / w, (-y * focal * 2) / h, zc, z], c * 4);
      }
      order = [...Array(b.polygons).keys()];
    }
    gl.useProgram(this.program);
    gl.bindVertexArray(this.vao);
    gl.bindBuffer(gl.ARRAY_BUFFER, this.buffers.get("a_clip")!);
    gl.bufferData(gl.ARRAY_BUFFER, this.clip, gl.DYNAMIC_DRAW);
    gl.activeTexture(gl.TEXTURE0);
    gl.bindTexture(gl.TEXTURE_2D, this.atlas);
    gl.uniform1i(this.uniform("u_atlas"), 0);
    gl.uniform2f(this.uniform("u_shade"), o.shade[0], o.shade[1]);
    gl.uniform3f(this.uniform("u_light"), o.light[0], o.light[1], o.light[2]);
    gl.uniform1i(this.uniform("u_console"), console ? 1 : 0);
    gl.uniform1i(this.uniform("u_dither"), o.dither ? 1 : 0);
    gl.uniform1i(this.uniform("u_groups"), o.look === "groups" ? 1 : 0);
    gl.uniform1f(this.uniform("u_rows"), h);
    const pass = (n: number) => gl.uniform1i(this.uniform("u_pass"), n);
    const drawList = (list: number[]) => {
      const idx = this.indices(list);
      gl.bufferData(gl.ELEMENT_ARRAY_BUFFER, idx, gl.DYNAMIC_DRAW);
      gl.drawElements(gl.TRIANGLES, idx.length, gl.UNSIGNED_INT, 0);
    };
    const semi = (p: number) => b.semi[p] === 1;
    const abr = (p: number) => b.abr[p];
    if (console) {
      gl.disable(gl.DEPTH_TEST);
      gl.disable(gl.CULL_FACE);
      for (const run of blendRuns(order, semi, abr)) {
        const list = order.slice(run.start, run.end);
        gl.disable(gl.BLEND);
        pass(0);
        drawList(list);
        if (run.semi) {
          this.blendFor(run.abr);
          pass(1);
          drawList(list);
        }
      }
    } else {
      gl.enable(gl.DEPTH_TEST);
      gl.depthFunc(gl.LEQUAL);
      gl.enable(gl.CULL_FACE);
      gl.frontFace(gl.CW);
      gl.cullFace(gl.BACK);
      gl.depthMask(true);
      gl.disable(gl.BLEND);
      pass(0);
      drawList(order);
      const depth = (p: number) => {
        let s = 0;
        for (let k = 0; k < b.sides[p]; k++) s += view[(p * 4 + k) * 3 + 2];
        return s / b.sides[p];
      };
      const semis = order.filter(semi).sort((i, j) => depth(j) - depth(i));
      gl.depthMask(false);
      pass(1);
      for (const run of blendRuns(semis, () => true, abr)) {
        this.blendFor(run.abr);
        drawList(semis.slice(run.start, run.end));
      }
      gl.depthMask(true);
    }
    let picked = -1;
    if (o.picking && this.cursor) picked = this.pick(order, w, h, drawList, pass);
    if (this.highlight >= 0 && this.highlight < b.polygons) {
      gl.disable(gl.DEPTH_TEST);
      gl.enable(gl.BLEND);
      gl.blendEquation(gl.FUNC_ADD);
      gl.blendFunc(gl.SRC_ALPHA, gl.ONE_MINUS_SRC_ALPHA);
      pass(3);
      drawList([this.highlight]);
      // The outline along corners 0, 1, 3, 2.
      const c = this.highlight * 4;
      const loop = b.sides[this.highlight] === 4 ? [c, c + 1, c + 3, c + 2] : [c, c + 1, c + 2];
      gl.bufferData(gl.ELEMENT_ARRAY_BUFFER, new Uint32Array(loop), gl.DYNAMIC_DRAW);
      pass(4);
      gl.drawElements(gl.LINE_LOOP, loop.length, gl.UNSIGNED_INT, 0);
    }
    gl.disable(gl.BLEND);
    gl.bindVertexArray(null);
    this.present(target, w, h);
    if (picked !== this.picked) {
      this.picked = picked;
      this.onPick?.(picked);
    }
    return picked;
  }

  // The polygons once more into the pixel under the cursor, each its index + 1.
  private pick(order: number[], w: number, h: number, drawList: (l: number[]) => void, pass: (n: number) => void) {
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
    drawList(order);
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
