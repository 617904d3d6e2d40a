#include "desktop/art.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace clicker::art {

namespace {

struct V2 {
  float x, y;
};
inline V2 operator-(V2 a, V2 b) { return {a.x - b.x, a.y - b.y}; }
inline V2 operator+(V2 a, V2 b) { return {a.x + b.x, a.y + b.y}; }
inline V2 operator*(V2 a, float k) { return {a.x * k, a.y * k}; }
inline float Len(V2 a) { return std::sqrt(a.x * a.x + a.y * a.y); }
inline float Dot(V2 a, V2 b) { return a.x * b.x + a.y * b.y; }

struct Rgba {
  float r, g, b, a = 1;
};
inline Rgba Grey(float v, float a = 1) { return {v, v, v, a}; }
inline Rgba Scale(Rgba c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }
inline Rgba Mix(Rgba a, Rgba b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
inline Rgba WithAlpha(Rgba c, float a) { return {c.r, c.g, c.b, a}; }

Rgba Hsv(float h, float s, float v) {
  h = h - std::floor(h);
  float i = std::floor(h * 6), f = h * 6 - i;
  float p = v * (1 - s), q = v * (1 - f * s), t = v * (1 - (1 - f) * s);
  switch (static_cast<int>(i) % 6) {
    case 0: return {v, t, p};
    case 1: return {q, v, p};
    case 2: return {p, v, t};
    case 3: return {p, q, v};
    case 4: return {t, p, v};
    default: return {v, p, q};
  }
}

// ---- Signed distances (negative inside).
float Circle(V2 p, V2 c, float r) { return Len(p - c) - r; }
float Ellipse(V2 p, V2 c, V2 r) {
  V2 q = p - c;
  float k0 = Len({q.x / r.x, q.y / r.y});
  float k1 = Len({q.x / (r.x * r.x), q.y / (r.y * r.y)});
  return k1 > 0 ? k0 * (k0 - 1) / k1 : -std::min(r.x, r.y);
}
float RoundBox(V2 p, V2 c, V2 half, float r) {
  r = std::min({r, half.x, half.y});
  V2 q{std::fabs(p.x - c.x) - half.x + r, std::fabs(p.y - c.y) - half.y + r};
  return Len({std::max(q.x, 0.0f), std::max(q.y, 0.0f)}) + std::min(std::max(q.x, q.y), 0.0f) - r;
}
float Segment(V2 p, V2 a, V2 b, float r) {
  V2 pa = p - a, ba = b - a;
  float h = std::clamp(Dot(pa, ba) / std::max(Dot(ba, ba), 1e-9f), 0.0f, 1.0f);
  return Len(pa - ba * h) - r;
}
// A triangle's edges, their squared lengths and its winding, worked out
// once for a fill rather than at every pixel.
struct Tri {
  V2 a, b, c, e0, e1, e2;
  float n0, n1, n2, s;
};
Tri MakeTri(V2 a, V2 b, V2 c) {
  Tri t{a, b, c, b - a, c - b, a - c, 0, 0, 0, 0};
  t.n0 = Dot(t.e0, t.e0);
  t.n1 = Dot(t.e1, t.e1);
  t.n2 = Dot(t.e2, t.e2);
  t.s = t.e0.x * t.e2.y - t.e0.y * t.e2.x > 0 ? 1.0f : -1.0f;
  return t;
}
float Triangle(V2 p, const Tri& t) {
  V2 v0 = p - t.a, v1 = p - t.b, v2 = p - t.c;
  auto pq = [](V2 v, V2 e, float n) { return v - e * std::clamp(Dot(v, e) / n, 0.0f, 1.0f); };
  V2 q0 = pq(v0, t.e0, t.n0), q1 = pq(v1, t.e1, t.n1), q2 = pq(v2, t.e2, t.n2);
  float d0 = Dot(q0, q0), d1 = Dot(q1, q1), d2 = Dot(q2, q2);
  float s0 = t.s * (v0.x * t.e0.y - v0.y * t.e0.x), s1 = t.s * (v1.x * t.e1.y - v1.y * t.e1.x),
        s2 = t.s * (v2.x * t.e2.y - v2.y * t.e2.x);
  float d = std::min({d0, d1, d2});
  float sg = std::min({s0, s1, s2});
  return sg > 0 ? -std::sqrt(d) : std::sqrt(d);
}
float Triangle(V2 p, V2 a, V2 b, V2 c) { return Triangle(p, MakeTri(a, b, c)); }
float SmoothMin(float a, float b, float k) {
  float h = std::clamp(0.5f + 0.5f * (b - a) / k, 0.0f, 1.0f);
  return b + (a - b) * h - k * h * (1 - h);
}
float Heart(V2 p, V2 c, float size) {
  // Two lobes over a point, in a box of `size`.
  float r = size * 0.27f;
  float lobes = std::min(Circle(p, {c.x - size * 0.22f, c.y - size * 0.12f}, r),
                         Circle(p, {c.x + size * 0.22f, c.y - size * 0.12f}, r));
  float tip = Triangle(p, {c.x - size * 0.47f, c.y - size * 0.06f}, {c.x + size * 0.47f, c.y - size * 0.06f},
                       {c.x, c.y + size * 0.42f});
  return SmoothMin(lobes, tip, size * 0.05f);
}

uint64_t Mix64(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// ---- Where an SDF can paint. A pixel whose SDF is 0.5 or more gets no
// cover, so a fill need only visit the pixels where it is below that.
struct Box {
  float x0, y0, x1, y1;
};
constexpr float kFar = 1e9f;

// The SDF is below `t` only inside `box` grown by (t * gx, t * gy): an exact
// distance grows by t, the ellipse's estimate by more along its long axis.
struct Reach {
  Box box{-kFar, -kFar, kFar, kFar};
  float gx = 1, gy = 1;
  Box At(float t) const { return {box.x0 - t * gx, box.y0 - t * gy, box.x1 + t * gx, box.y1 + t * gy}; }
  // Of the SDF less `d` (an outline round it).
  Reach Grown(float d) const { return {At(d), gx, gy}; }
};
Reach Union(Reach a, Reach b) {
  return {{std::min(a.box.x0, b.box.x0), std::min(a.box.y0, b.box.y0), std::max(a.box.x1, b.box.x1),
           std::max(a.box.y1, b.box.y1)},
          std::max(a.gx, b.gx),
          std::max(a.gy, b.gy)};
}
// Of the larger of two SDFs (one cut to the other).
Reach Meet(Reach a, Reach b) {
  return {{std::max(a.box.x0, b.box.x0), std::max(a.box.y0, b.box.y0), std::min(a.box.x1, b.box.x1),
           std::min(a.box.y1, b.box.y1)},
          std::max(a.gx, b.gx),
          std::max(a.gy, b.gy)};
}
Reach OfCircle(V2 c, float r) { return {{c.x - r, c.y - r, c.x + r, c.y + r}}; }
// The estimate is at least (k0 - 1) * min(r), so below t only where k0 < 1 + t / min(r).
Reach OfEllipse(V2 c, V2 r) {
  const float m = std::min(r.x, r.y);
  if (!(m > 0)) return {};
  return {{c.x - r.x, c.y - r.y, c.x + r.x, c.y + r.y}, r.x / m, r.y / m};
}
// RoundBox's: inside its box whatever the rounding, once the box has a size.
Reach OfBox(V2 c, V2 half) {
  if (!(half.x > 0 && half.y > 0)) return {};
  return {{c.x - half.x, c.y - half.y, c.x + half.x, c.y + half.y}};
}
Reach OfSegment(V2 a, V2 b, float r) {
  return {{std::min(a.x, b.x) - r, std::min(a.y, b.y) - r, std::max(a.x, b.x) + r, std::max(a.y, b.y) + r}};
}
Reach OfTriangle(V2 a, V2 b, V2 c) {
  return {{std::min({a.x, b.x, c.x}), std::min({a.y, b.y, c.y}), std::max({a.x, b.x, c.x}), std::max({a.y, b.y, c.y})}};
}
// SmoothMin(a, b, k) is never more than k / 4 below min(a, b).
Reach OfSmoothMin(Reach a, Reach b, float k) { return Union(a, b).Grown(k * 0.25f); }
Reach OfHeart(V2 c, float size) {
  float r = size * 0.27f;
  Reach lobes = Union(OfCircle({c.x - size * 0.22f, c.y - size * 0.12f}, r),
                      OfCircle({c.x + size * 0.22f, c.y - size * 0.12f}, r));
  Reach tip = OfTriangle({c.x - size * 0.47f, c.y - size * 0.06f}, {c.x + size * 0.47f, c.y - size * 0.06f},
                         {c.x, c.y + size * 0.42f});
  return OfSmoothMin(lobes, tip, size * 0.05f);
}

// ---- A shape: its SDF and its reach, written together so they cannot part.
template <class Sdf>
struct Shape {
  Sdf sdf;
  Reach reach;
  float operator()(V2 p) const { return sdf(p); }
};
template <class Sdf>
Shape(Sdf, Reach) -> Shape<Sdf>;

auto CircleShape(V2 c, float r) {
  return Shape{[=](V2 p) { return Circle(p, c, r); }, OfCircle(c, r)};
}
auto EllipseShape(V2 c, V2 r) {
  return Shape{[=](V2 p) { return Ellipse(p, c, r); }, OfEllipse(c, r)};
}
auto RoundBoxShape(V2 c, V2 half, float r) {
  return Shape{[=](V2 p) { return RoundBox(p, c, half, r); }, OfBox(c, half)};
}
auto SegmentShape(V2 a, V2 b, float r) {
  return Shape{[=](V2 p) { return Segment(p, a, b, r); }, OfSegment(a, b, r)};
}
auto TriangleShape(V2 a, V2 b, V2 c) {
  return Shape{[t = MakeTri(a, b, c)](V2 p) { return Triangle(p, t); }, OfTriangle(a, b, c)};
}
// The shape less `d`: an outline round it.
template <class S>
auto Grown(const S& s, float d) {
  return Shape{[sdf = s.sdf, d](V2 p) { return sdf(p) - d; }, s.reach.Grown(d)};
}
// A band `w` either side of its edge.
template <class S>
auto Ring(const S& s, float w) {
  return Shape{[sdf = s.sdf, w](V2 p) { return std::fabs(sdf(p)) - w; }, s.reach.Grown(w)};
}
// The part of `a` inside `b`.
template <class A, class B>
auto Within(const A& a, const B& b) {
  return Shape{[a = a.sdf, b = b.sdf](V2 p) { return std::max(a(p), b(p)); }, Meet(a.reach, b.reach)};
}
// Cut by an SDF that only takes away (a half-plane, a hem): the reach stays.
template <class S, class Cut>
auto CutBy(const S& s, Cut cut) {
  return Shape{[sdf = s.sdf, cut](V2 p) { return std::max(sdf(p), cut(p)); }, s.reach};
}
// The shape less its edge's `d`: the same reach, since it only shrinks.
template <class S>
auto Shrunk(const S& s, float d) {
  return Shape{[sdf = s.sdf, d](V2 p) { return sdf(p) + d; }, s.reach};
}
// Both shapes as one.
template <class A, class B>
auto UnionShape(const A& a, const B& b) {
  return Shape{[a = a.sdf, b = b.sdf](V2 p) { return std::min(a(p), b(p)); }, Union(a.reach, b.reach)};
}
auto HeartShape(V2 c, float size) {
  return Shape{[=](V2 p) { return Heart(p, c, size); }, OfHeart(c, size)};
}
template <class A, class B>
auto SmoothMinShape(const A& a, const B& b, float k) {
  return Shape{[a = a.sdf, b = b.sdf, k](V2 p) { return SmoothMin(a(p), b(p), k); }, OfSmoothMin(a.reach, b.reach, k)};
}

// How far either side of c.x the row at y is where RoundBox(p, c, half, r)
// is at most -depth, in exact reals (doubles); negative where it is nowhere.
double RoundBoxCore(double y, V2 c, V2 half, float r, double depth) {
  if (!(half.x > 0 && half.y > 0)) return -1;
  const double rr = std::min({r, half.x, half.y});
  // With q as RoundBox has it: q.y <= 0 leaves q.x <= rr - depth; a corner
  // row leaves |max(q, 0)| <= rr - depth.
  const double qy = std::fabs(y - c.y) - half.y + rr;
  if (qy > rr - depth) return -1;
  return qy <= 0 ? half.x - depth : half.x - rr + std::sqrt((rr - depth) * (rr - depth) - qy * qy);
}

// Premultiplied float pixels of a w x h picture, or of its rows [y0, y1)
// only: a band paints what the whole would in those rows, pixel for pixel.
// Paints with soft one-pixel edges: cover is 0.5 less the SDF, clamped.
class Canvas {
 public:
  Canvas(int w, int h, int y0 = 0, int y1 = INT_MAX)
      : w_(std::max(1, w)),
        h_(std::max(1, h)),
        y0_(std::clamp(y0, 0, h_)),
        y1_(std::clamp(y1, y0_, h_)),
        px_(static_cast<size_t>(w_) * (y1_ - y0_) * 4, 0.0f) {}
  int w() const { return w_; }
  int h() const { return h_; }
  // The same picture's rows [y0, y1) instead, blank, in the memory it has.
  void MoveTo(int y0, int y1) {
    y0_ = std::clamp(y0, 0, h_);
    y1_ = std::clamp(y1, y0_, h_);
    px_.assign(static_cast<size_t>(w_) * (y1_ - y0_) * 4, 0.0f);
  }

  // A run of pixels [x0, x1) in a row.
  struct Run {
    int x0 = 0, x1 = 0;
  };
  // `sdf` and `paint` take pixel-space points; `sdf` returns pixels. Only the
  // pixels in `reach` are visited: outside it the SDF gives them no cover.
  // `core(py)` is the run of the row at py, if any, so deep inside that its
  // cover is exactly 1 and the SDF need not be asked there.
  template <class Sdf, class Paint, class Core>
  void Fill(const Sdf& sdf, const Paint& paint, const Reach& reach, const Core& core) {
    const Span s = Visit(reach);
    for (int y = s.y0; y < s.y1; ++y) {
      float* row = Row(y);
      const float py = y + 0.5f;
      const Run in = core(py);
      const int in0 = std::clamp(in.x0, s.x0, s.x1), in1 = std::clamp(in.x1, in0, s.x1);
      int x = s.x0;
      for (; x < in0; ++x) Edge(row + x * 4, {x + 0.5f, py}, sdf, paint);
      for (; x < in1; ++x) Put(row + x * 4, paint(V2{x + 0.5f, py}), 1.0f);
      for (; x < s.x1; ++x) Edge(row + x * 4, {x + 0.5f, py}, sdf, paint);
    }
  }
  template <class Sdf, class Paint>
  void Fill(const Sdf& sdf, const Paint& paint, const Reach& reach = {}) {
    Fill(sdf, paint, reach, [](float) { return Run{}; });
  }
  template <class Sdf>
  void Fill(const Sdf& sdf, Rgba colour, const Reach& reach = {}) {
    Fill(
        sdf, [colour](V2) { return colour; }, reach);
  }

  // Fill(RoundBox(p, c, half, r), paint), its core where the exact distance
  // is at least a pixel inside (so the float SDF is surely under -0.5),
  // worked out in doubles.
  template <class Paint>
  void FillRoundBox(V2 c, V2 half, float r, const Paint& paint) {
    Fill([&](V2 p) { return RoundBox(p, c, half, r); }, paint, OfBox(c, half),
         [&](float py) {
           const double reach = RoundBoxCore(py, c, half, r, 1);
           return reach >= 0 ? Columns(c.x - reach, c.x + reach) : Run{};
         });
  }
  // The run of pixels whose centres lie in [x0, x1].
  Run Columns(double x0, double x1) const {
    auto at = [&](double x) { return static_cast<int>(std::clamp(x, -1.0, w_ + 1.0)); };
    return {at(std::ceil(x0 - 0.5)), at(std::floor(x1 - 0.5) + 1)};
  }

  Pixmap Finish() const {
    Pixmap out;
    out.width = w_;
    out.height = h_;
    out.rgba.resize(static_cast<size_t>(w_) * h_ * 4);
    FinishInto(out);
    return out;
  }
  // This canvas's rows into a whole picture of its size.
  void FinishInto(Pixmap& out) const {
    uint8_t* to = out.rgba.data() + static_cast<size_t>(y0_) * w_ * 4;
    const float* from = px_.data();
    const size_t n = px_.size() / 4;
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= n; i += 4) FinishFour(from + i * 4, to + i * 4);
#endif
    for (; i < n; ++i) FinishOne(from + i * 4, to + i * 4);
  }

 private:
  // Colour over alpha and alpha, each clamped to [0, 1] the way max and min
  // instructions clamp (what is not a number becomes 0), to bytes.
  static uint8_t Byte(float v) {
    v = v > 0.0f ? v : 0.0f;
    v = v < 1.0f ? v : 1.0f;
    return static_cast<uint8_t>(static_cast<int>(v * 255 + 0.5f));
  }
  static void FinishOne(const float* from, uint8_t* to) {
    const float a = from[3];
    const float inv = a > 1e-6f ? 1 / a : 0;
    for (int k = 0; k < 3; ++k) to[k] = Byte(from[k] * inv);
    to[3] = Byte(a);
  }
#if defined(__SSE2__)
  // FinishOne for four pixels at once, the same operations lane by lane.
  static void FinishFour(const float* from, uint8_t* to) {
    __m128 r = _mm_loadu_ps(from), g = _mm_loadu_ps(from + 4), b = _mm_loadu_ps(from + 8), a = _mm_loadu_ps(from + 12);
    _MM_TRANSPOSE4_PS(r, g, b, a);  // now one channel of the four pixels each
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1), k255 = _mm_set1_ps(255), half = _mm_set1_ps(0.5f);
    const __m128 inv = _mm_and_ps(_mm_cmpgt_ps(a, _mm_set1_ps(1e-6f)), _mm_div_ps(one, a));
    auto bytes = [&](__m128 v) {
      v = _mm_min_ps(_mm_max_ps(v, zero), one);
      return _mm_castsi128_ps(_mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(v, k255), half)));
    };
    r = bytes(_mm_mul_ps(r, inv));
    g = bytes(_mm_mul_ps(g, inv));
    b = bytes(_mm_mul_ps(b, inv));
    a = bytes(a);
    _MM_TRANSPOSE4_PS(r, g, b, a);  // back to a pixel each, as 32-bit integers
    const __m128i lo = _mm_packs_epi32(_mm_castps_si128(r), _mm_castps_si128(g));
    const __m128i hi = _mm_packs_epi32(_mm_castps_si128(b), _mm_castps_si128(a));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_packus_epi16(lo, hi));
  }
#endif

  struct Span {
    int x0, y0, x1, y1;
  };
  // The pixels whose centres lie within half a pixel of the reach at 0.5
  // (and a pixel more), in this canvas's rows; anything not a number or
  // out of range is the whole canvas.
  Span Visit(const Reach& reach) const {
    const Box b = reach.At(0.5f);
    auto lo = [](float v, int n) { return v > -2 ? (v < n + 2.0f ? static_cast<int>(std::floor(v)) - 1 : n) : 0; };
    auto hi = [](float v, int n) { return v < n + 2.0f ? (v > -2 ? static_cast<int>(std::ceil(v)) + 1 : 0) : n; };
    Span s{std::max(0, lo(b.x0, w_)), std::max(y0_, lo(b.y0, h_)), std::min(w_, hi(b.x1, w_)),
           std::min(y1_, hi(b.y1, h_))};
    s.x1 = std::max(s.x1, s.x0);
    s.y1 = std::max(s.y1, s.y0);
    return s;
  }
  float* Row(int y) { return &px_[(static_cast<size_t>(y - y0_) * w_) * 4]; }
  static void Put(float* d, Rgba c, float cover) {
    float a = std::clamp(c.a, 0.0f, 1.0f) * cover;
    float keep = 1 - a;
    d[0] = c.r * a + d[0] * keep;
    d[1] = c.g * a + d[1] * keep;
    d[2] = c.b * a + d[2] * keep;
    d[3] = a + d[3] * keep;
  }
  template <class Sdf, class Paint>
  static void Edge(float* d, V2 p, const Sdf& sdf, const Paint& paint) {
    float cover = std::clamp(0.5f - sdf(p), 0.0f, 1.0f);
    if (cover <= 0) return;
    Put(d, paint(p), cover);
  }

  int w_, h_;
  int y0_, y1_;  // the rows held
  std::vector<float> px_;
};

// A Shape filled where it reaches.
template <class S, class Paint>
void FillShape(Canvas& cv, const S& shape, const Paint& paint) {
  cv.Fill(shape, paint, shape.reach);
}

// ---------------------------------------------------------------- shapes

void PaintPanel(Canvas& cv, float r) {
  float w = cv.w(), h = cv.h(), m = std::min(w, h);
  float bw = std::max(2.0f, m * 0.02f);
  V2 c{w / 2, h / 2};
  cv.FillRoundBox(c, {w / 2, h / 2}, r, [](V2) { return Grey(0.55f); });
  cv.FillRoundBox(c, {w / 2 - bw, h / 2 - bw}, r - bw, [&](V2 p) { return Grey(0.92f - 0.2f * (p.y / h)); });
  // A soft sheen along the top edge.
  cv.FillRoundBox({c.x, bw * 2.2f}, {w / 2 - r, bw * 0.5f}, bw * 0.5f, [](V2) { return Grey(1, 0.5f); });
}

void PaintButton(Canvas& cv, float r) {
  float w = cv.w(), h = cv.h();
  float lip = std::max(2.0f, h * 0.1f);
  cv.FillRoundBox({w / 2, h / 2}, {w / 2, h / 2}, r, [](V2) { return Grey(0.58f); });
  cv.FillRoundBox({w / 2, (h - lip) / 2}, {w / 2, (h - lip) / 2}, r,
                  [&](V2 p) { return Grey(1.0f - 0.16f * (p.y / h)); });
  cv.FillRoundBox({w / 2, h * 0.24f}, {w / 2 - r * 0.8f, h * 0.1f}, h * 0.1f, [](V2) { return Grey(1, 0.35f); });
}

// std::fmod(x, m) for x >= 0, m > 0 and x / m under 2^29, without its slow
// loop: x less a whole number of m is exact in doubles then, and so is the
// remainder, a float, once brought into [0, m).
float FloatMod(float x, float m) {
  const double dx = x, dm = m;
  double r = dx - std::floor(dx / dm) * dm;
  if (r < 0) r += dm;
  if (r >= dm) r -= dm;
  return static_cast<float>(r);
}

void PaintCover(Canvas& cv, float r) {
  float w = cv.w(), h = cv.h();
  float band = std::max(6.0f, std::min(w, h) * 0.06f);
  cv.FillRoundBox({w / 2, h / 2}, {w / 2, h / 2}, r,
                  [&](V2 p) { return Grey(FloatMod(p.x + p.y, band * 2) < band ? 1.0f : 0.86f); });
}

void PaintPill(Canvas& cv) {
  float w = cv.w(), h = cv.h();
  cv.FillRoundBox({w / 2, h / 2}, {w / 2, h / 2}, h / 2, [&](V2 p) { return Grey(1.0f - 0.18f * (p.y / h)); });
}

void PaintHeart(Canvas& cv) {
  float s = std::min(cv.w(), cv.h());
  V2 c{cv.w() / 2.0f, cv.h() / 2.0f + s * 0.04f};
  const auto heart = HeartShape(c, s);
  FillShape(cv, Shrunk(heart, s * 0.0f), Grey(0.62f));
  FillShape(cv, Shrunk(heart, s * 0.06f), [&](V2 p) { return Grey(1.0f - 0.2f * (p.y / s)); });
  FillShape(cv, EllipseShape({c.x - s * 0.2f, c.y - s * 0.16f}, {s * 0.08f, s * 0.05f}), Grey(1, 0.8f));
}

// Five-pointed star as the union of triangles around the middle.
// Its corners worked out once, not at every pixel.
struct StarShape {
  V2 c;
  float inner;
  Tri points[5];
};
StarShape MakeStar(V2 c, float outer, float inner) {
  StarShape s{c, inner, {}};
  const float kPi = 3.14159265f;
  for (int i = 0; i < 5; ++i) {
    float a = -kPi / 2 + i * 2 * kPi / 5;
    float a0 = a - kPi / 5, a1 = a + kPi / 5;
    V2 tip{c.x + std::cos(a) * outer, c.y + std::sin(a) * outer};
    V2 l{c.x + std::cos(a0) * inner, c.y + std::sin(a0) * inner};
    V2 rr{c.x + std::cos(a1) * inner, c.y + std::sin(a1) * inner};
    s.points[i] = MakeTri(tip, l, rr);
  }
  return s;
}
float Star(V2 p, const StarShape& s) {
  float d = 1e9f;
  for (int i = 0; i < 5; ++i) d = std::min(d, Triangle(p, s.points[i]));
  return std::min(d, Circle(p, s.c, s.inner * 0.95f));
}

void PaintCoin(Canvas& cv) {
  float s = std::min(cv.w(), cv.h());
  V2 c{cv.w() / 2.0f, cv.h() / 2.0f};
  float r = s * 0.48f;
  Rgba rim{0.80f, 0.60f, 0.24f}, face{1.0f, 0.94f, 0.66f}, star{0.86f, 0.70f, 0.34f};
  FillShape(cv, CircleShape(c, r), rim);
  FillShape(cv, CircleShape({c.x, c.y - s * 0.02f}, r * 0.86f),
            [&](V2 p) { return Mix(face, Scale(face, 0.9f), (p.y - c.y + r) / (2 * r)); });
  FillShape(cv, Ring(CircleShape(c, r * 0.68f), s * 0.02f), WithAlpha(star, 0.8f));
  // The star's points and notches all lie within its outer radius.
  FillShape(cv,
            Shape{[star_shape = MakeStar(c, r * 0.48f, r * 0.2f)](V2 p) { return Star(p, star_shape); },
                  OfCircle(c, r * 0.48f)},
            star);
  FillShape(cv, EllipseShape({c.x - r * 0.42f, c.y - r * 0.45f}, {r * 0.2f, r * 0.11f}), Rgba{1, 1, 1, 0.7f});
}

// A pointing arrow with a dark rim, tip at the top left.
void PaintCursor(Canvas& cv) {
  float s = std::min(cv.w(), cv.h());
  V2 o{(cv.w() - s) / 2.0f, (cv.h() - s) / 2.0f};
  auto at = [&](float x, float y) { return V2{o.x + x * s, o.y + y * s}; };
  const auto arrow = UnionShape(TriangleShape(at(0.18f, 0.08f), at(0.18f, 0.78f), at(0.72f, 0.56f)),
                                SegmentShape(at(0.36f, 0.56f), at(0.56f, 0.92f), s * 0.07f));
  FillShape(cv, arrow, Grey(0.35f));
  FillShape(cv, Shrunk(arrow, s * 0.045f), [&](V2 p) { return Grey(1.0f - 0.15f * ((p.y - o.y) / s)); });
}

// A pair of eighth notes on one beam; `crossed` strikes it through.
void PaintNote(Canvas& cv, bool crossed) {
  float s = std::min(cv.w(), cv.h());
  V2 o{(cv.w() - s) / 2.0f, (cv.h() - s) / 2.0f};
  auto at = [&](float x, float y) { return V2{o.x + x * s, o.y + y * s}; };
  const auto heads = UnionShape(EllipseShape(at(0.3f, 0.76f), {s * 0.13f, s * 0.1f}),
                                EllipseShape(at(0.72f, 0.68f), {s * 0.13f, s * 0.1f}));
  const auto stems = UnionShape(SegmentShape(at(0.41f, 0.74f), at(0.41f, 0.2f), s * 0.035f),
                                SegmentShape(at(0.83f, 0.66f), at(0.83f, 0.12f), s * 0.035f));
  FillShape(cv, UnionShape(UnionShape(heads, stems), SegmentShape(at(0.41f, 0.2f), at(0.83f, 0.12f), s * 0.06f)),
            Grey(1));
  if (!crossed) return;
  const auto bar = SegmentShape(at(0.12f, 0.1f), at(0.88f, 0.9f), s * 0.055f);
  FillShape(cv, Grown(bar, s * 0.04f), Grey(0, 0.8f));  // a dark rim keeps the bar apart
  FillShape(cv, bar, Grey(1));
}

// A cog: a ring with eight teeth round a hole.
void PaintGear(Canvas& cv) {
  float s = std::min(cv.w(), cv.h());
  V2 c{cv.w() / 2.0f, cv.h() / 2.0f};
  const float kPi = 3.14159265f;
  V2 root[8], end[8];  // the teeth, worked out once
  for (int i = 0; i < 8; ++i) {
    float a = i * kPi / 4;
    V2 dir{std::cos(a), std::sin(a)};
    root[i] = c + dir * (s * 0.3f);
    end[i] = c + dir * (s * 0.42f);
  }
  auto gear = [&](V2 p) {
    float d = Circle(p, c, s * 0.32f);
    for (int i = 0; i < 8; ++i) d = std::min(d, Segment(p, root[i], end[i], s * 0.06f));
    return std::max(d, -Circle(p, c, s * 0.13f));
  };
  // The teeth reach 0.48 of the size from the middle.
  cv.Fill(
      gear, [&](V2 p) { return Grey(1.0f - 0.18f * ((p.y - c.y) / s + 0.5f)); }, OfCircle(c, s * 0.5f));
}

// A cut gem seen from the side: the crown's facets over the pointed
// pavilion, light on the left.
void PaintGem(Canvas& cv) {
  float s = std::min(cv.w(), cv.h());
  V2 o{(cv.w() - s) / 2.0f, (cv.h() - s) / 2.0f};
  auto at = [&](float x, float y) { return V2{o.x + x * s, o.y + y * s}; };
  const V2 tl = at(0.28f, 0.16f), tr = at(0.72f, 0.16f), gl = at(0.04f, 0.40f), gr = at(0.96f, 0.40f);
  const V2 tip = at(0.5f, 0.92f), mid = at(0.5f, 0.40f);
  const auto body =
      UnionShape(UnionShape(TriangleShape(tl, tr, gr), TriangleShape(tl, gr, gl)), TriangleShape(gl, gr, tip));
  FillShape(cv, body, Grey(0.5f));
  FillShape(cv, Shrunk(body, s * 0.03f), Grey(0.9f));
  // The facets, each inset from its edges.
  FillShape(cv, Shrunk(TriangleShape(tl, tr, mid), s * 0.03f), Grey(1.0f));
  FillShape(cv, Shrunk(TriangleShape(gl, mid, tip), s * 0.03f), Grey(0.97f));
  FillShape(cv, Shrunk(TriangleShape(mid, gr, tip), s * 0.03f), Grey(0.72f));
  FillShape(cv, Shrunk(TriangleShape(tr, gr, mid), s * 0.03f), Grey(0.82f));
  FillShape(cv, EllipseShape(at(0.36f, 0.27f), {s * 0.07f, s * 0.035f}), Rgba{1, 1, 1, 0.85f});
}

void PaintShapeOn(Canvas& cv, SpriteName shape, float radius);

}  // namespace

Pixmap PaintShape(SpriteName shape, int variant, int width, int height, float radius, int band_rows) {
  // Band by band: a panel's float canvas whole would be four times its
  // finished pixels, held while it paints.
  Pixmap out;
  out.width = std::max(1, width);
  out.height = std::max(1, height);
  out.rgba.resize(static_cast<size_t>(out.width) * out.height * 4);
  const int band = band_rows > 0 ? band_rows : out.height;
  Canvas cv(width, height, 0, band);
  for (int y0 = 0; y0 < out.height; y0 += band) {
    if (y0 > 0) cv.MoveTo(y0, y0 + band);
    PaintShapeOn(cv, shape, radius);
    cv.FinishInto(out);
  }
  (void)variant;
  return out;
}

namespace {
void PaintShapeOn(Canvas& cv, SpriteName shape, float radius) {
  float m = std::min(cv.w(), cv.h());
  switch (shape) {
    case SpriteName::Creature:
    case SpriteName::CreatureBack:
    case SpriteName::CreatureFront: break;  // PaintCreature draws those
    case SpriteName::None:
      cv.FillRoundBox({cv.w() / 2.0f, cv.h() / 2.0f}, {cv.w() / 2.0f, cv.h() / 2.0f}, std::max(radius, 0.0f),
                      [](V2) { return Grey(1); });
      break;
    case SpriteName::Panel: PaintPanel(cv, radius >= 0 ? radius : m * 0.07f); break;
    case SpriteName::Frame:
      cv.FillRoundBox({cv.w() / 2.0f, cv.h() / 2.0f}, {cv.w() / 2.0f, cv.h() / 2.0f}, radius >= 0 ? radius : m * 0.09f,
                      [](V2) { return Grey(1); });
      break;
    case SpriteName::Button: PaintButton(cv, radius >= 0 ? radius : m * 0.3f); break;
    case SpriteName::Cover: PaintCover(cv, radius >= 0 ? radius : m * 0.07f); break;
    case SpriteName::Pill: PaintPill(cv); break;
    case SpriteName::Heart: PaintHeart(cv); break;
    case SpriteName::Coin: PaintCoin(cv); break;
    case SpriteName::Cursor: PaintCursor(cv); break;
    case SpriteName::Note: PaintNote(cv, false); break;
    case SpriteName::NoteCrossed: PaintNote(cv, true); break;
    case SpriteName::Gear: PaintGear(cv); break;
    case SpriteName::Gem: PaintGem(cv); break;
  }
}
}  // namespace

Pixmap PaintCoverIcon(int variant, int size) {
  Canvas cv(size, size);
  // Its own size, never under a pixel: at 0 every shape would divide by it.
  float s = static_cast<float>(cv.w());
  Rgba ink{1.0f, 0.95f, 0.86f, 1};
  Rgba shade{0.55f, 0.5f, 0.6f, 1};
  float lift = variant == 1 ? s * 0.12f : 0;
  // Shackle: a ring cut off below its middle.
  V2 sc{s * 0.5f, s * 0.4f - lift};
  float sr = s * 0.2f, sw = s * 0.055f;
  const V2 leg0{sc.x - sr, s * 0.55f - (variant == 1 ? 0 : 0)},
      leg1{sc.x + sr, variant == 1 ? sc.y + s * 0.02f : s * 0.55f};
  const auto arch = CutBy(Ring(CircleShape(sc, sr), sw), [&](V2 p) { return p.y - sc.y; });
  FillShape(cv,
            UnionShape(
                arch, UnionShape(SegmentShape({sc.x - sr, sc.y}, leg0, sw), SegmentShape({sc.x + sr, sc.y}, leg1, sw))),
            ink);
  // Body with a keyhole.
  V2 bc{s * 0.5f, s * 0.68f};
  cv.FillRoundBox(bc, {s * 0.3f, s * 0.22f}, s * 0.06f, [&](V2) { return ink; });
  const V2 hole{bc.x, bc.y - s * 0.04f}, slot{bc.x, bc.y + s * 0.09f};
  FillShape(cv, UnionShape(CircleShape(hole, s * 0.055f), SegmentShape(bc, slot, s * 0.025f)), shade);
  if (variant == 2) {
    // A chain across: links as rings.
    for (int i = 0; i < 5; ++i) {
      V2 lc{s * (0.1f + 0.2f * i), s * 0.86f};
      FillShape(cv, Ring(EllipseShape(lc, {s * 0.09f, s * 0.05f}), s * 0.02f), ink);
    }
  }
  return cv.Finish();
}

// ---------------------------------------------------------------- creatures

CreatureLook LookOf(int avatar) {
  uint32_t a = static_cast<uint32_t>(std::max(avatar, 0));
  uint64_t h = Mix64(a * 7919ull + 17);
  CreatureLook look;
  // Body and top together cover all 49 pairs over the first 49 entries.
  look.body = static_cast<int>(a % 7);
  look.top = static_cast<int>((3 * (a % 7) + a / 7) % 7);
  look.eyes = static_cast<int>((h >> 8) % 3);
  look.mouth = static_cast<int>((h >> 16) % 4);
  look.pattern = static_cast<int>((h >> 24) % 4);
  // Creatures of one body kind get hues at least a ninth of the wheel apart.
  look.hue = std::fmod(0.07f + static_cast<float>(a / 7) / 9.5f + static_cast<float>(a % 7) * 0.31f, 1.0f);
  return look;
}

namespace {

struct Creature {
  CreatureLook look;
  uint64_t h;
  Rgba body, accent, dark, belly, eye_iris;
  float cx = 0.5f, cy = 0.58f;  // body centre
  float rx = 0.3f, ry = 0.3f;   // body half extents
  bool arms, feet, cheeks, brows;
};

Creature Describe(int avatar) {
  Creature c;
  c.look = LookOf(avatar);
  c.h = Mix64(static_cast<uint64_t>(std::max(avatar, 0)) * 104729ull + 3);
  float sat = 0.5f + 0.25f * static_cast<float>((c.h >> 4) % 8) / 7;
  float val = 0.82f + 0.12f * static_cast<float>((c.h >> 12) % 4) / 3;
  c.body = Hsv(c.look.hue, sat, val);
  c.accent = Hsv(c.look.hue + 0.42f + 0.16f * static_cast<float>((c.h >> 20) % 3) / 2, 0.7f, 0.95f);
  c.dark = Scale(Hsv(c.look.hue, std::min(1.0f, sat + 0.2f), val), 0.32f);
  c.belly = Mix(c.body, Rgba{1, 0.97f, 0.88f}, 0.6f);
  c.eye_iris = Hsv(c.look.hue + 0.5f, 0.6f, 0.6f);
  c.arms = (c.h >> 28) & 1;
  c.feet = ((c.h >> 29) & 3) != 0;
  c.cheeks = (c.h >> 31) & 1;
  c.brows = ((c.h >> 33) % 3) == 0;
  switch (c.look.body) {
    case 0: c.rx = c.ry = 0.29f; break;  // round
    case 1:
      c.rx = 0.24f;
      c.ry = 0.33f;
      c.cy = 0.55f;
      break;  // tall egg
    case 2:
      c.rx = 0.36f;
      c.ry = 0.23f;
      c.cy = 0.63f;
      break;  // wide bean
    case 3:
      c.rx = 0.28f;
      c.ry = 0.27f;
      break;  // boxy
    case 4:
      c.rx = 0.28f;
      c.ry = 0.3f;
      c.cy = 0.57f;
      break;  // pear
    case 5:
      c.rx = 0.27f;
      c.ry = 0.31f;
      c.cy = 0.55f;
      break;                              // ghost
    default: c.rx = c.ry = 0.27f; break;  // spiky ball
  }
  return c;
}

// The body's outline in unit space, handed to `use` as a Shape.
template <class Use>
auto WithBody(const Creature& c, Use use) {
  V2 ctr{c.cx, c.cy};
  switch (c.look.body) {
    case 0: return use(CircleShape(ctr, c.rx));
    case 1:
    case 2: return use(EllipseShape(ctr, {c.rx, c.ry}));
    case 3: return use(RoundBoxShape(ctr, {c.rx, c.ry}, 0.11f));
    case 4:
      return use(SmoothMinShape(CircleShape({c.cx, c.cy - c.ry * 0.45f}, c.rx * 0.62f),
                                CircleShape({c.cx, c.cy + c.ry * 0.2f}, c.rx), 0.06f));
    case 5:  // a ghost: the hem only cuts the ellipse
      return use(CutBy(EllipseShape(ctr, {c.rx, c.ry}), [cx = c.cx, hem = c.cy + c.ry * 0.78f](V2 p) {
        return p.y - (hem + 0.025f * std::sin((p.x - cx) * 40));
      }));
    default:
      return use(Shape{[ctr, rx = c.rx](V2 p) {
                         V2 q = p - ctr;
                         float ang = std::atan2(q.y, q.x);
                         return Len(q) - (rx + 0.035f * std::cos(ang * 9));
                       },
                       OfCircle(ctr, c.rx + 0.035f)});  // the spikes reach that far
  }
}

// As one type: the kind is looked up at each point, the reach once.
auto BodyShape(const Creature& c) {
  return Shape{[&c](V2 p) { return WithBody(c, [p](const auto& s) { return s(p); }); },
               WithBody(c, [](const auto& s) { return s.reach; })};
}

// Where the body's SDF is at most -d, surely, in unit space: an ellipse (none if
// its radii are not positive) or the rounded box's own, above `y1`.
struct Core {
  V2 c{0, 0}, r{0, 0};  // the ellipse's radii, or the box's half size
  float y1 = kFar;
  bool box = false;
  float round = 0, depth = 0;  // the box's
};
Core BodyCore(const Creature& c, float d) {
  V2 ctr{c.cx, c.cy};
  // The ellipse's estimate is at most -(1 - k0) * min(r) inside it.
  auto ellipse = [&]() -> Core {
    const float m = std::min(c.rx, c.ry);
    if (!(m > d)) return {};
    return {ctr, V2{c.rx, c.ry} * (1 - d / m)};
  };
  switch (c.look.body) {
    case 0: return {ctr, {c.rx - d, c.rx - d}};
    case 1:
    case 2: return ellipse();
    case 3: return {ctr, {c.rx, c.ry}, kFar, true, 0.11f, d};
    case 4: return {{c.cx, c.cy + c.ry * 0.2f}, {c.rx - d, c.rx - d}};  // SmoothMin is at most the lower circle
    case 5: {
      Core core = ellipse();
      core.y1 = c.cy + c.ry * 0.78f - 0.025f - d;  // above the hem's lowest wave
      return core;
    }
    default: return {ctr, {c.rx - 0.035f - d, c.rx - 0.035f - d}};  // inside the spikes' roots
  }
}

float TopY(const Creature& c) { return c.cy - c.ry; }

// Horns, ears, antennae...: behind the body, in unit space.
template <class FillFn>
void PaintTop(const Creature& c, FillFn fill) {
  float top = TopY(c) + 0.03f;
  Rgba ivory{0.97f, 0.92f, 0.8f};
  switch (c.look.top) {
    case 1:  // two horns
      for (float side : {-1.0f, 1.0f}) {
        V2 base{c.cx + side * c.rx * 0.55f, top + 0.04f};
        fill(TriangleShape({base.x - 0.06f, base.y}, {base.x + 0.06f, base.y}, {base.x + side * 0.1f, base.y - 0.2f}),
             ivory);
      }
      break;
    case 2:  // antennae with bobbles
      for (float side : {-1.0f, 1.0f}) {
        V2 tip{c.cx + side * 0.14f, top - 0.17f};
        fill(SegmentShape({c.cx + side * 0.05f, top + 0.03f}, tip, 0.014f), c.dark);
        fill(CircleShape(tip, 0.04f), c.accent);
      }
      break;
    case 3:  // pointed ears
      for (float side : {-1.0f, 1.0f}) {
        float x = c.cx + side * c.rx * 0.62f;
        fill(TriangleShape({x - 0.09f, top + 0.08f}, {x + 0.09f, top + 0.08f}, {x + side * 0.04f, top - 0.14f}),
             c.body);
        fill(TriangleShape({x - 0.045f, top + 0.05f}, {x + 0.045f, top + 0.05f}, {x + side * 0.025f, top - 0.07f}),
             Mix(c.body, Rgba{1, 0.6f, 0.7f}, 0.6f));
      }
      break;
    case 4:  // a crest of spikes
      for (int i = -2; i <= 2; ++i) {
        float x = c.cx + i * c.rx * 0.32f;
        float y = top + 0.035f * std::fabs(static_cast<float>(i));
        fill(TriangleShape({x - 0.055f, y + 0.06f}, {x + 0.055f, y + 0.06f}, {x, y - 0.11f}), c.accent);
      }
      break;
    case 5:  // a single horn
      fill(TriangleShape({c.cx - 0.05f, top + 0.05f}, {c.cx + 0.05f, top + 0.05f}, {c.cx, top - 0.2f}),
           Rgba{1.0f, 0.84f, 0.3f});
      break;
    case 6:  // a sprout
    {
      const V2 leaf{0.065f, 0.03f};
      fill(SegmentShape({c.cx, top + 0.04f}, {c.cx + 0.01f, top - 0.1f}, 0.014f), Rgba{0.3f, 0.55f, 0.2f});
      fill(EllipseShape({c.cx - 0.06f, top - 0.12f}, leaf), Rgba{0.45f, 0.8f, 0.3f});
      fill(EllipseShape({c.cx + 0.07f, top - 0.14f}, leaf), Rgba{0.4f, 0.75f, 0.28f});
      break;
    }
    default: break;
  }
}

constexpr float kGround = 0.9f;
constexpr float kOutline = 0.018f;

// A shape in the creature's dark edge, then in its own colour.
template <class FillFn, class S, class Paint>
void Outlined(const Creature& c, FillFn& fill, const S& shape, float outline, const Paint& paint) {
  fill(Grown(shape, outline), c.dark);
  fill(shape, paint);
}

// Shadow, top, feet, arms and the lit body.
template <class Body, class FillFn>
void PaintBack(const Creature& c, const Body& body, const Core& core, FillFn& fill) {
  fill(EllipseShape({0.5f, kGround}, {c.rx * 0.9f, 0.035f}), Rgba{0, 0, 0, 0.25f});
  PaintTop(c, [&](const auto& shape, Rgba colour) { Outlined(c, fill, shape, kOutline, colour); });
  if (c.feet)
    for (float side : {-1.0f, 1.0f}) {
      V2 f{c.cx + side * c.rx * 0.5f, std::min(kGround - 0.03f, c.cy + c.ry * 0.92f)};
      Outlined(c, fill, EllipseShape(f, {0.075f, 0.045f}), kOutline, Scale(c.body, 0.8f));
    }
  if (c.arms)
    for (float side : {-1.0f, 1.0f}) {
      V2 a{c.cx + side * (c.rx + 0.02f), c.cy + 0.04f};
      Outlined(c, fill, EllipseShape(a, {0.05f, 0.085f}), kOutline, Scale(c.body, 0.88f));
    }
  fill(Grown(body, kOutline), c.dark, core);
  fill(
      body,
      [&](V2 p) {
        // Lit from the upper left.
        float t = std::clamp((p.y - TopY(c)) / (2 * c.ry), 0.0f, 1.0f);
        float glow = std::max(0.0f, 1 - Len(p - V2{c.cx - c.rx * 0.35f, c.cy - c.ry * 0.45f}) / (c.rx * 0.9f));
        return Mix(Scale(c.body, 1.08f - 0.3f * t), Rgba{1, 1, 1}, 0.25f * glow * glow);
      },
      core);
}

// A belly, spots or stripes, inside the body.
template <class Body, class FillFn>
void PaintMarkings(const Creature& c, const Body& body, FillFn& fill) {
  switch (c.look.pattern) {
    case 1: fill(Within(EllipseShape({c.cx, c.cy + c.ry * 0.42f}, {c.rx * 0.62f, c.ry * 0.5f}), body), c.belly); break;
    case 2:
      for (int i = 0; i < 5; ++i) {
        uint64_t r = Mix64(c.h + i);
        V2 s{c.cx + c.rx * ((r % 100) / 55.0f - 0.9f), c.cy + c.ry * (((r >> 8) % 100) / 80.0f - 0.3f)};
        float rad = 0.025f + 0.02f * ((r >> 16) % 3);
        if (std::fabs(s.x - c.cx) < 0.16f && s.y < c.cy + 0.05f) s.x += s.x < c.cx ? -0.12f : 0.12f;
        fill(Within(CircleShape(s, rad), body), WithAlpha(Mix(c.body, Rgba{1, 1, 0.95f}, 0.4f), 0.9f));
      }
      break;
    case 3:
      for (int i = 0; i < 3; ++i) {
        float y = c.cy + c.ry * (0.25f + 0.22f * i);
        // The wave moves a stripe at most 0.02 off its line.
        const Shape stripe{[=](V2 p) { return std::fabs(p.y - y - 0.02f * std::sin(p.x * 30)) - 0.022f; },
                           Reach{{-kFar, y - 0.042f, kFar, y + 0.042f}}};
        fill(Within(stripe, body), WithAlpha(c.accent, 0.75f));
      }
      break;
    default: break;
  }
}

// One to three eyes, open or shut.
template <class FillFn>
void PaintEyes(const Creature& c, CreatureFrame frame, const std::vector<V2>& eyes, float eye_r, FillFn& fill) {
  float look_x = ((c.h >> 40) % 3 - 1.0f) * 0.25f;
  for (V2 e : eyes) {
    if (frame.blink) {
      fill(CutBy(Ring(CircleShape({e.x, e.y - eye_r * 0.6f}, eye_r), 0.011f),
                 [&](V2 p) { return e.y - eye_r * 0.25f - p.y; }),
           c.dark);
      continue;
    }
    float squint = frame.squash ? 0.9f : 1.0f;
    Outlined(c, fill, EllipseShape(e, {eye_r, eye_r * squint}), kOutline * 0.8f, Rgba{1, 1, 1});
    V2 pupil{e.x + eye_r * look_x, e.y + eye_r * 0.12f};
    fill(CircleShape(pupil, eye_r * 0.58f), c.eye_iris);
    fill(CircleShape(pupil, eye_r * 0.36f), Rgba{0.08f, 0.06f, 0.1f});
    fill(CircleShape({pupil.x - eye_r * 0.2f, pupil.y - eye_r * 0.22f}, eye_r * 0.14f), Rgba{1, 1, 1});
  }
}

template <class FillFn>
void PaintMouth(const Creature& c, V2 m, FillFn& fill) {
  switch (c.look.mouth) {
    case 0:  // smile
      fill(CutBy(Ring(CircleShape({m.x, m.y - 0.06f}, 0.08f), 0.012f), [&](V2 p) { return m.y - 0.02f - p.y; }),
           c.dark);
      break;
    case 1: {  // open, with fangs
      const auto mouth = EllipseShape(m, {0.085f, 0.05f});
      fill(mouth, Rgba{0.25f, 0.05f, 0.1f});
      fill(Within(CircleShape({m.x, m.y + 0.05f}, 0.05f), mouth), Rgba{0.95f, 0.4f, 0.5f});
      for (float side : {-1.0f, 1.0f})
        fill(TriangleShape({m.x + side * 0.06f, m.y - 0.045f}, {m.x + side * 0.025f, m.y - 0.045f},
                           {m.x + side * 0.045f, m.y + 0.01f}),
             Rgba{1, 1, 1});
      break;
    }
    case 2: {  // toothy grin
      const auto mouth = RoundBoxShape(m, {0.1f, 0.035f}, 0.03f);
      Outlined(c, fill, mouth, 0.008f, Rgba{1, 1, 1});
      for (int i = -2; i <= 2; ++i) {
        const float x = m.x + i * 0.04f;
        const Shape gap{[x](V2 p) { return std::fabs(p.x - x) - 0.004f; },
                        Reach{{x - 0.004f, -kFar, x + 0.004f, kFar}}};
        fill(Within(gap, mouth), c.dark);
      }
      break;
    }
    default:  // a small round "o"
      fill(CircleShape(m, 0.032f), Rgba{0.25f, 0.05f, 0.1f});
      break;
  }
}

// Markings done: eyes, brows, cheeks and the mouth.
template <class FillFn>
void PaintFace(const Creature& c, CreatureFrame frame, FillFn& fill) {
  float face_y = c.cy - c.ry * 0.2f;
  int eye_count = c.look.eyes + 1;
  float eye_r = eye_count == 1 ? 0.1f : (eye_count == 2 ? 0.072f : 0.058f);
  std::vector<V2> eyes;
  if (eye_count == 1) eyes = {{c.cx, face_y}};
  if (eye_count == 2) eyes = {{c.cx - c.rx * 0.38f, face_y}, {c.cx + c.rx * 0.38f, face_y}};
  if (eye_count == 3)
    eyes = {{c.cx - c.rx * 0.45f, face_y + 0.02f}, {c.cx + c.rx * 0.45f, face_y + 0.02f}, {c.cx, face_y - 0.075f}};
  PaintEyes(c, frame, eyes, eye_r, fill);
  if (c.brows && eye_count == 2)
    for (int i = 0; i < 2; ++i) {
      V2 e = eyes[static_cast<size_t>(i)];
      float side = i == 0 ? -1.0f : 1.0f;
      fill(SegmentShape({e.x - side * eye_r * 0.9f, e.y - eye_r * 1.05f},
                        {e.x + side * eye_r * 0.9f, e.y - eye_r * 1.55f}, 0.014f),
           c.dark);
    }
  if (c.cheeks)
    for (float side : {-1.0f, 1.0f})
      fill(EllipseShape({c.cx + side * c.rx * 0.62f, face_y + 0.1f}, {0.045f, 0.026f}), Rgba{1, 0.45f, 0.5f, 0.45f});
  PaintMouth(c, {c.cx, face_y + 0.14f}, fill);
}

}  // namespace

Pixmap PaintCreature(int avatar, CreatureLayer layer, CreatureFrame frame, int size) {
  Canvas cv(size, size);
  const Creature c = Describe(avatar);
  // The canvas's size, never under a pixel: at 0 every point would divide by it.
  const float S = static_cast<float>(cv.w());
  const float ground = kGround;
  // Squashed frame: a little wider and lower, feet kept on the ground.
  const float kx = frame.squash ? 1.045f : 1.0f, ky = frame.squash ? 0.95f : 1.0f;
  auto unit = [&](V2 p) -> V2 { return {(p.x / S - 0.5f) / kx + 0.5f, (p.y / S - ground) / ky + ground}; };
  const float to_px = S * std::min(kx, ky);
  // A pixel gets cover where the unit SDF is under half a pixel: its reach
  // there, back in pixels.
  const float half_px = 0.5f / to_px;
  auto in_pixels = [&](const Reach& r) -> Reach {
    const Box b = r.At(half_px);
    auto px = [&](float x) { return ((x - 0.5f) * kx + 0.5f) * S; };
    auto py = [&](float y) { return ((y - ground) * ky + ground) * S; };
    return {{px(b.x0), py(b.y0), px(b.x1), py(b.y1)}};
  };
  // A unit-space core's ellipse in pixels, its runs row by row in doubles.
  // A unit-space core's runs row by row, in doubles: the row's unit y, the
  // core's half width there, back in pixels.
  auto core_runs = [&](const Core& core) {
    return [=, &cv](float py) {
      const double v = (py / static_cast<double>(S) - ground) / ky + ground;
      double hw = -1;
      if (core.box) {
        hw = RoundBoxCore(v, core.c, core.r, core.round, core.depth);
      } else if (core.r.x > 0 && core.r.y > 0) {
        const double t = (v - core.c.y) / core.r.y;
        if (t * t < 1) hw = core.r.x * std::sqrt(1 - t * t);
      }
      if (!(hw >= 0) || !(v <= core.y1)) return Canvas::Run{};
      auto px = [&](double u) { return ((u - 0.5) * kx + 0.5) * S; };
      return cv.Columns(px(core.c.x - hw), px(core.c.x + hw));
    };
  };
  auto fill = [&](const auto& shape, auto paint, const Core& core = {}) {
    cv.Fill([&](V2 p) { return shape(unit(p)) * to_px; },
            [&](V2 p) {
              if constexpr (std::is_same_v<std::decay_t<decltype(paint)>, Rgba>)
                return paint;
              else
                return paint(unit(p));
            },
            in_pixels(shape.reach), core_runs(core));
  };
  const auto body = BodyShape(c);
  if (layer == CreatureLayer::Back) {
    PaintBack(c, body, BodyCore(c, 1 / to_px), fill);  // the core a pixel deep
  } else {
    PaintMarkings(c, body, fill);
    PaintFace(c, frame, fill);
  }
  return cv.Finish();
}

// ---------------------------------------------------------------- icon

namespace {
// `top` drawn over `base` at (x, y), both straight alpha.
void Over(Pixmap& base, const Pixmap& top, int x, int y) {
  for (int ty = 0; ty < top.height; ++ty) {
    const int by = y + ty;
    if (by < 0 || by >= base.height) continue;
    for (int tx = 0; tx < top.width; ++tx) {
      const int bx = x + tx;
      if (bx < 0 || bx >= base.width) continue;
      const uint8_t* t = &top.rgba[(static_cast<size_t>(ty) * top.width + tx) * 4];
      uint8_t* b = &base.rgba[(static_cast<size_t>(by) * base.width + bx) * 4];
      const float ta = t[3] / 255.0f, ba = b[3] / 255.0f;
      const float a = ta + ba * (1 - ta);
      if (a <= 0) continue;
      for (int k = 0; k < 3; ++k) b[k] = static_cast<uint8_t>((t[k] * ta + b[k] * ba * (1 - ta)) / a + 0.5f);
      b[3] = static_cast<uint8_t>(a * 255 + 0.5f);
    }
  }
}
}  // namespace

Pixmap PaintGameIcon(int size) {
  Canvas cv(size, size);
  const float s = static_cast<float>(cv.w());
  // The tile nearly fills the square: small icons have no pixel to spare.
  const Rgba top{0.42f, 0.62f, 0.92f}, bottom{0.20f, 0.28f, 0.60f};
  cv.FillRoundBox({s / 2, s / 2}, {s * 0.47f, s * 0.47f}, s * 0.2f, [&](V2 p) { return Mix(top, bottom, p.y / s); });
  Pixmap icon = cv.Finish();
  const int coin = std::max(1, static_cast<int>(s * 0.42f));
  Over(icon, PaintShape(SpriteName::Coin, 0, coin, coin, -1), static_cast<int>(s * 0.52f), static_cast<int>(s * 0.1f));
  // The first creature of the lairs, over most of the tile.
  const int body = std::max(1, static_cast<int>(s * 0.78f));
  const int at = static_cast<int>((s - body) / 2), below = static_cast<int>(s * 0.16f);
  Over(icon, PaintCreature(0, CreatureLayer::Back, {}, body), at - static_cast<int>(s * 0.06f), below);
  Over(icon, PaintCreature(0, CreatureLayer::Front, {}, body), at - static_cast<int>(s * 0.06f), below);
  return icon;
}

}  // namespace clicker::art
