// STO-nG multipole integrals. Each direction factorises: the product of two
// shifted monomials is expanded as a polynomial in t = x − P about the
// Gaussian product centre and integrated against exp(−p t²) with the reduced
// moments (k − 1)!!/(2p)^(k/2).
#include "qm/wavefunction/sto_ng.hpp"

#include <cmath>
#include <numbers>
#include <algorithm>
#include <stdexcept>
#include <utility>

namespace tessanor::qm::wavefunction::sto_ng {
namespace {

template <size_t G>
using Set = std::array<Primitive, G>;

// Least-squares STO-nG fits for a Slater exponent of 1: R. F. Stewart,
// J. Chem. Phys. 52, 431 (1970); W. J. Hehre, R. F. Stewart, J. A. Pople,
// J. Chem. Phys. 51, 2657 (1969). Rows 1s, 2s, 2p, 3s, 3p, 3d, 4s, 4p, 4d,
// 5s, 5p, 5d; STO-6G only 6s and 6p.
constexpr Set<3> kSto3g[] = {
    /* 1s */ {{{2.227660584, 0.1543289673}, {0.4057711562, 0.5353281423}, {0.1098175104, 0.4446345422}}},
    /* 2s */ {{{2.581578398, -0.05994474934}, {0.1567622104, 0.5960385398}, {0.06018332272, 0.4581786291}}},
    /* 2p */ {{{0.9192379002, 0.1623948553}, {0.2359194503, 0.5661708862}, {0.08009805746, 0.4223071752}}},
    /* 3s */ {{{0.5641487709, -0.1782577972}, {0.06924421391, 0.8612761663}, {0.03269529097, 0.2261841969}}},
    /* 3p */ {{{2.692880368, -0.01061945788}, {0.1489359592, 0.5218564264}, {0.0573958504, 0.5450015143}}},
    /* 3d */ {{{0.5229112225, 0.168659606}, {0.1639595876, 0.5847984817}, {0.06386630021, 0.4056779523}}},
    /* 4s */ {{{0.2267938753, -0.3349048323}, {0.04448178019, 1.056744667}, {0.02195294664, 0.125666168}}},
    /* 4p */ {{{0.485969222, -0.06147823411}, {0.07430216918, 0.6604172234}, {0.03653340923, 0.3932639495}}},
    /* 4d */ {{{0.1777717219, 0.2308552718}, {0.0804064735, 0.6042409177}, {0.03949855551, 0.2595768926}}},
    /* 5s */ {{{0.1080198458, -0.6617401158}, {0.04408119382, 0.7467595004}, {0.0261081181, 0.7146490945}}},
    /* 5p */ {{{0.2127482317, -0.1389529695}, {0.0472964862, 0.8076691064}, {0.02604865324, 0.2726029342}}},
    /* 5d */ {{{0.491335295, -0.02010175008}, {0.07329090601, 0.5899370608}, {0.0359420929, 0.465844596}}},
};
constexpr Set<4> kSto4g[] = {
    /* 1s */ {{{5.216844534, 0.0567524208}, {0.954618276, 0.260141355}, {0.2652034102, 0.5328461143}, {0.08801862774, 0.2916254405}}},
    /* 2s */ {{{11.61525551, -0.01198411747}, {2.000243111, -0.05472052539}, {0.1607280687, 0.5805587176}, {0.06125744532, 0.4770079976}}},
    /* 2p */ {{{1.798260992, 0.05713170255}, {0.4662622228, 0.2857455515}, {0.164371862, 0.5517873105}, {0.06543927065, 0.2632314924}}},
    /* 3s */ {{{1.513265591, -0.03295496352}, {0.4262497508, -0.1724516959}, {0.07643320863, 0.7518511194}, {0.03760545063, 0.3589627317}}},
    /* 3p */ {{{1.853180239, -0.01434249391}, {0.1915075719, 0.2755177589}, {0.08655487938, 0.5846750879}, {0.04184253862, 0.2144986514}}},
    /* 3d */ {{{0.9185846715, 0.05799057705}, {0.2920461109, 0.3045581349}, {0.118756889, 0.5601358038}, {0.05286755896, 0.2432423313}}},
    /* 4s */ {{{0.3242212833, -0.1120682822}, {0.1663217177, -0.2845426863}, {0.05081097451, 0.8909873788}, {0.028290666, 0.3517811205}}},
    /* 4p */ {{{1.49260788, -0.006035216774}, {0.4327619272, -0.06013310874}, {0.07553156064, 0.64515182}, {0.03706272183, 0.411792382}}},
    /* 4d */ {{{1.995825422, -0.00281670262}, {0.182346128, 0.2177095871}, {0.08197240896, 0.6058047348}, {0.04000634951, 0.2717811257}}},
    /* 5s */ {{{0.8602284252, 0.01103657561}, {0.11890502, -0.5606519023}, {0.03446076176, 1.179429987}, {0.01974798796, 0.1734974376}}},
    /* 5p */ {{{0.3962838833, -0.01801459207}, {0.1838858552, -0.1360777372}, {0.04943555157, 0.7533973719}, {0.02750222273, 0.3409304859}}},
    /* 5d */ {{{0.4230617826, -0.02421626009}, {0.08293863702, 0.3937644956}, {0.04590326388, 0.5489520286}, {0.02628744797, 0.1190436963}}},
};
constexpr Set<6> kSto6g[] = {
    /* 6s */ {{{0.5800292686, 0.004554359511}, {0.2718262251, 0.05286443143}, {0.07938523262, -0.7561016358}, {0.04975088254, -0.226980382}, {0.02983643556, 1.332494651}, {0.01886067216, 0.3622518293}}},
    /* 6p */ {{{0.6696537714, 0.00278272368}, {0.1395089793, -0.128288778}, {0.0816389496, -0.2266255943}, {0.04586329272, 0.4682259383}, {0.02961305556, 0.6752048848}, {0.01882221321, 0.1091534212}}},
};

// STO-6G for the rows 1s … 5d, in the row order of the 3G/4G tables, as
// tblite 0.8 expands with them (R. F. Stewart, J. Chem. Phys. 52, 431 (1970);
// for 4s, 4p and 5s, 5p the shared-exponent sp sets of that paper, not the
// refits later tblite sources list): GFN1-xTB expands its shells with these.
constexpr Set<6> kSto6gRows[] = {
    /* 1s */ {{{23.10303149, 0.00916359628}, {4.235915534, 0.04936149294}, {1.185056519, 0.1685383049}, {0.4070988982, 0.3705627997}, {0.1580884151, 0.4164915298}, {0.06510953954, 0.1303340841}}},
    /* 2s */ {{{27.68496241, -0.004151277819}, {5.077140627, -0.02067024148}, {1.42678605, -0.05150303337}, {0.2040335729, 0.3346271174}, {0.09260298399, 0.5621061301}, {0.04416183978, 0.1712994697}}},
    /* 2p */ {{{5.868285913, 0.007924233646}, {1.530329631, 0.05144104825}, {0.5475665231, 0.189840006}, {0.2288932733, 0.4049863191}, {0.1046655969, 0.4012362861}, {0.04948220127, 0.1051855189}}},
    /* 3s */ {{{3.273031938, -0.006775596947}, {0.9200611311, -0.05639325779}, {0.3593349765, -0.1587856086}, {0.08636686991, 0.5534527651}, {0.04797373812, 0.501535102}, {0.02724741144, 0.07223633674}}},
    /* 3p */ {{{5.077973607, -0.00332992984}, {1.34078694, -0.0141948834}, {0.2248434849, 0.163939577}, {0.1131741848, 0.4485358256}, {0.06076408893, 0.390881305}, {0.03315424265, 0.07411456232}}},
    /* 3d */ {{{2.488296923, 0.007283828112}, {0.7981487853, 0.05386799363}, {0.331132749, 0.2072139149}, {0.1559114463, 0.4266269092}, {0.07877734732, 0.3843100204}, {0.04058484363, 0.08902827546}}},
    /* 4s */ {{{1.365346, 0.003775056}, {0.4393213, -0.05585965}, {0.1877069, -0.3192946}, {0.0936027, -0.0276478}, {0.05052263, 0.9049199}, {0.02809354, 0.3406258}}},
    /* 4p */ {{{1.365346, -0.007052075}, {0.4393213, -0.05259505}, {0.1877069, -0.0377345}, {0.0936027, 0.3874773}, {0.05052263, 0.5791672}, {0.02809354, 0.1221817}}},
    /* 4d */ {{{4.63423942, -0.0004749842876}, {1.341648295, -0.003566777891}, {0.2209593028, 0.1108670481}, {0.1101467943, 0.415964693}, {0.0590419037, 0.4621672517}, {0.03232628887, 0.1081250196}}},
    /* 5s */ {{{0.7701420258, 0.01267447151}, {0.2756268915, 0.003266734789}, {0.130184748, -0.4307553999}, {0.0695344194, -0.3231998963}, {0.04002545502, 1.104322879}, {0.02348388309, 0.4368498703}}},
    /* 5p */ {{{0.7701420258, -0.001105673292}, {0.2756268915, -0.06243132446}, {0.130184748, -0.1628476766}, {0.0695344194, 0.3210328714}, {0.04002545502, 0.6964579592}, {0.02348388309, 0.1493146125}}},
    /* 5d */ {{{0.8820520428, -0.004097377019}, {0.3410838409, -0.02508271857}, {0.0920430884, 0.2648458555}, {0.05472831774, 0.5097437054}, {0.0339120283, 0.2654483467}, {0.02108227374, 0.02623132212}}},
};

// Row of (n, l) in the 3G/4G tables, or 0 (1s) when the shell has none.
size_t row(uint8_t n, uint8_t l) {
  if (n == 2 && l <= 1) return 1 + l;
  if (n >= 3 && n <= 5 && l <= 2) return 3 + 3 * static_cast<size_t>(n - 3) + l;
  return 0;
}

double double_factorial_odd(int k) {  // (k)!! for odd k ≥ −1
  double r = 1.0;
  for (int v = k; v > 1; v -= 2) r *= v;
  return r;
}

double norm(double alpha, const CartesianTerm& t) {
  const int l = t.i + t.j + t.k;
  const double denom =
      double_factorial_odd(2 * t.i - 1) * double_factorial_odd(2 * t.j - 1) * double_factorial_odd(2 * t.k - 1);
  return std::sqrt(std::pow(2.0 * alpha / std::numbers::pi, 1.5) * std::pow(4.0 * alpha, l) / denom);
}

// Integrals of 1, (x − A) and (x − A)² times (x − A)^a (x − B)^b e^{−p(x−P)²},
// divided by √(π/p).
struct Direction {
  double s = 0.0, d = 0.0, q = 0.0;
};

constexpr int kMaxPower = 4;
using Moments = std::array<double, 2 * kMaxPower + 3>;

// ∫ t^k e^{−p t²} dt / √(π/p) for k = 0 … k_max (at most 10), shared by the
// three directions; each moment on its own, so fewer of them change none.
Moments gaussian_moments(double p, size_t k_max = 2 * kMaxPower + 2) {
  // (k − 1)!!/(2p)^(k/2) by recurrence: a multiply and a divide per moment
  // where pow would dominate the cost of a whole overlap.
  Moments m{};
  m[0] = 1.0;
  for (size_t k = 2; k <= k_max && k < m.size(); k += 2) m[k] = m[k - 2] * static_cast<double>(k - 1) / (2.0 * p);
  return m;
}

// Coefficients of t^k in (t + pa)^a (t + pb)^b.
std::array<double, 2 * kMaxPower + 1> product_polynomial(int a, int b, double pa, double pb) {
  std::array<double, kMaxPower + 1> ca{}, cb{};
  auto expand = [](int power, double shift, std::array<double, kMaxPower + 1>& c) {
    c[0] = 1.0;
    for (int e = 0; e < power; ++e) {
      for (int k = e + 1; k >= 1; --k) c[k] = c[k] * shift + c[k - 1];
      c[0] *= shift;
    }
  };
  expand(a, pa, ca);
  expand(b, pb, cb);
  std::array<double, 2 * kMaxPower + 1> c{};
  for (int i = 0; i <= a; ++i)
    for (int j = 0; j <= b; ++j) c[i + j] += ca[i] * cb[j];
  return c;
}

double direction_overlap(int a, int b, double pa, double pb, const Moments& m) {
  const auto c = product_polynomial(a, b, pa, pb);
  double s = 0.0;
  for (int k = 0; k <= a + b; ++k) s += c[k] * m[k];
  return s;
}

Direction direction(int a, int b, double pa, double pb, const Moments& m) {
  const auto c = product_polynomial(a, b, pa, pb);
  Direction r;
  for (int k = 0; k <= a + b; ++k) {
    r.s += c[k] * m[k];
    r.d += c[k] * (pa * m[k] + m[k + 1]);
    r.q += c[k] * (pa * pa * m[k] + 2.0 * pa * m[k + 1] + m[k + 2]);
  }
  return r;
}

// `direction` and its derivative with respect to B along the same axis,
// 2β·(b + 1 term) − b·(b − 1 term), from one expansion of each factor: the
// polynomial of (t + pb)^(b+1) follows from that of (t + pb)^b.
std::pair<Direction, Direction> direction_and_derivative(int a, int b, double pa, double pb, double beta,
                                                         const Moments& m) {
  std::array<double, kMaxPower + 2> ca{}, cb_down{}, cb{}, cb_up{};
  ca[0] = 1.0;
  for (int e = 0; e < a; ++e) {
    for (int k = e + 1; k >= 1; --k) ca[k] = ca[k] * pa + ca[k - 1];
    ca[0] *= pa;
  }
  cb[0] = 1.0;
  for (int e = 0; e < b; ++e) {
    if (e == b - 1) cb_down = cb;
    for (int k = e + 1; k >= 1; --k) cb[k] = cb[k] * pb + cb[k - 1];
    cb[0] *= pb;
  }
  cb_up[0] = cb[0] * pb;
  for (int k = 1; k <= b + 1; ++k) cb_up[k] = cb[k] * pb + cb[k - 1];
  auto integrate = [&](const std::array<double, kMaxPower + 2>& c, int power) {
    Direction r;
    for (int i = 0; i <= a; ++i)
      for (int j = 0; j <= power; ++j) {
        const double w = ca[i] * c[j];
        const int k = i + j;
        r.s += w * m[k];
        r.d += w * (pa * m[k] + m[k + 1]);
        r.q += w * (pa * pa * m[k] + 2.0 * pa * m[k + 1] + m[k + 2]);
      }
    return r;
  };
  const Direction value = integrate(cb, b);
  const Direction up = integrate(cb_up, b + 1);
  Direction derivative{2.0 * beta * up.s, 2.0 * beta * up.d, 2.0 * beta * up.q};
  if (b > 0) {
    const Direction down = integrate(cb_down, b - 1);
    derivative.s -= b * down.s;
    derivative.d -= b * down.d;
    derivative.q -= b * down.q;
  }
  return {value, derivative};
}

}  // namespace

std::span<const Primitive> expansion(uint8_t n, uint8_t l, uint8_t g) {
  if (g == 6 && n == 6 && l <= 1) return kSto6g[l];
  if (g == 4 || g == 6) return kSto4g[row(n, l)];
  return kSto3g[row(n, l)];
}

std::span<const Primitive> stewart_expansion(uint8_t n, uint8_t l, uint8_t g) {
  if (g == 6 && n == 6 && l <= 1) return kSto6g[l];
  const bool tabulated = (n == 1 && l == 0) || (n == 2 && l <= 1) || (n >= 3 && n <= 5 && l <= 2);
  if (g == 6 && tabulated) return kSto6gRows[row(n, l)];
  return expansion(n, l, g);
}

std::vector<Primitive> sto6g_expansion(uint8_t n, uint8_t l) {
  const auto set = expansion(n, l, 6);
  return {set.begin(), set.end()};
}

std::vector<CartesianTerm> cartesian_terms(uint8_t l, uint8_t m) {
  constexpr double kHalfSqrt3 = 0.8660254037844386;
  if (l == 1 && m <= 2) return {{static_cast<uint8_t>(m == 0), static_cast<uint8_t>(m == 1), static_cast<uint8_t>(m == 2), 1.0}};
  if (l == 2) {
    switch (m) {
      case 0: return {{1, 1, 0, 1.0}};
      case 1: return {{1, 0, 1, 1.0}};
      case 2: return {{0, 1, 1, 1.0}};
      case 3: return {{2, 0, 0, kHalfSqrt3}, {0, 2, 0, -kHalfSqrt3}};
      case 4: return {{2, 0, 0, -0.5}, {0, 2, 0, -0.5}, {0, 0, 2, 1.0}};
      default: break;
    }
  }
  return {{0, 0, 0, 1.0}};
}

Contraction contract(std::span<const Primitive> primitives, double zeta, std::span<const CartesianTerm> terms,
                     const Vec3& centre) {
  Contraction c;
  c.centre = centre;
  c.terms.assign(terms.begin(), terms.end());
  for (const Primitive& p : primitives) {
    c.alpha.push_back(zeta * zeta * p.alpha);
    c.coefficient.push_back(p.coefficient);
  }
  // Normalisations per (term, primitive), computed once rather than per
  // primitive pair: the same values, a third of the powers.
  for (const CartesianTerm& t : terms)
    for (const double alpha : c.alpha) c.norm.push_back(norm(alpha, t));
  if (!c.alpha.empty()) c.alpha_min = *std::ranges::min_element(c.alpha);
  return c;
}

namespace {

double distance_sq(const Vec3& a, const Vec3& b) {
  return (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]);
}

// Visits every (term, term, primitive, primitive) quadruple in the one fixed
// order both integrals sum in, with the pair's prefactor, product centre and
// exponent sum, and b's exponent.
template <typename Visit>
void for_each_primitive_pair(const Contraction& a, const Contraction& b, Visit&& visit) {
  const double r2 = distance_sq(a.centre, b.centre);
  const size_t na = a.alpha.size(), nb = b.alpha.size();
  for (size_t ita = 0; ita < a.terms.size(); ++ita) {
    const CartesianTerm& ta = a.terms[ita];
    for (size_t itb = 0; itb < b.terms.size(); ++itb) {
      const CartesianTerm& tb = b.terms[itb];
      for (size_t ipa = 0; ipa < na; ++ipa) {
        const double aa = a.alpha[ipa];
        for (size_t ipb = 0; ipb < nb; ++ipb) {
          const double ab = b.alpha[ipb];
          const double p = aa + ab;
          Vec3 centre;
          for (int c = 0; c < 3; ++c) centre[c] = (aa * a.centre[c] + ab * b.centre[c]) / p;
          const double pi_p = std::numbers::pi / p;
          const double f = pi_p * std::sqrt(pi_p) * std::exp(-aa * ab / p * r2) *
                           a.norm[ita * na + ipa] * b.norm[itb * nb + ipb] * a.coefficient[ipa] *
                           b.coefficient[ipb] * ta.coefficient * tb.coefficient;
          visit(ta, tb, f, p, centre, ab);
        }
      }
    }
  }
}

}  // namespace

double overlap(const Contraction& a, const Contraction& b) {
  if (a.alpha.empty() || b.alpha.empty()) return 0.0;
  // exp(−x) is exactly 0 in double precision beyond x ≈ 745.2, and the
  // smallest reduced exponent bounds x from below for every primitive pair.
  const double mu_min = a.alpha_min * b.alpha_min / (a.alpha_min + b.alpha_min);
  if (mu_min * distance_sq(a.centre, b.centre) > 750.0) return 0.0;
  double s = 0.0;
  for_each_primitive_pair(a, b, [&](const CartesianTerm& ta, const CartesianTerm& tb, double f, double p,
                                    const Vec3& centre, double) {
    const Moments m = gaussian_moments(p, static_cast<size_t>(std::max({ta.i + tb.i, ta.j + tb.j, ta.k + tb.k})));
    const double x = direction_overlap(ta.i, tb.i, centre[0] - a.centre[0], centre[0] - b.centre[0], m);
    const double y = direction_overlap(ta.j, tb.j, centre[1] - a.centre[1], centre[1] - b.centre[1], m);
    const double z = direction_overlap(ta.k, tb.k, centre[2] - a.centre[2], centre[2] - b.centre[2], m);
    s += f * x * y * z;
  });
  return s;
}

MultipoleIntegrals multipoles(const Contraction& a, const Contraction& b) {
  double s = 0, dx = 0, dy = 0, dz = 0, mxx = 0, myy = 0, mzz = 0, mxy = 0, mxz = 0, myz = 0;
  for_each_primitive_pair(a, b, [&](const CartesianTerm& ta, const CartesianTerm& tb, double f, double p,
                                    const Vec3& centre, double) {
    const Moments m = gaussian_moments(p);
    const Direction x = direction(ta.i, tb.i, centre[0] - a.centre[0], centre[0] - b.centre[0], m);
    const Direction y = direction(ta.j, tb.j, centre[1] - a.centre[1], centre[1] - b.centre[1], m);
    const Direction z = direction(ta.k, tb.k, centre[2] - a.centre[2], centre[2] - b.centre[2], m);
    s += f * x.s * y.s * z.s;
    dx += f * x.d * y.s * z.s;
    dy += f * x.s * y.d * z.s;
    dz += f * x.s * y.s * z.d;
    mxx += f * x.q * y.s * z.s;
    myy += f * x.s * y.q * z.s;
    mzz += f * x.s * y.s * z.q;
    mxy += f * x.d * y.d * z.s;
    mxz += f * x.d * y.s * z.d;
    myz += f * x.s * y.d * z.d;
  });
  const double h = (mxx + myy + mzz) / 2.0;
  return {s, dx, dy, dz, 1.5 * mxx - h, 1.5 * mxy, 1.5 * myy - h, 1.5 * mxz, 1.5 * myz, 1.5 * mzz - h};
}

namespace {

// Adds one primitive pair's share of the ten derivatives along each axis: the
// three factors with that direction differentiated.
void add_derivative_terms(MultipoleDerivatives& out, double f, const std::array<const Direction*, 3>& base,
                          const std::array<const Direction*, 3>& deriv) {
  for (size_t e = 0; e < 3; ++e) {
    const Direction& x = e == 0 ? *deriv[0] : *base[0];
    const Direction& y = e == 1 ? *deriv[1] : *base[1];
    const Direction& z = e == 2 ? *deriv[2] : *base[2];
    const double mxx = x.q * y.s * z.s, myy = x.s * y.q * z.s, mzz = x.s * y.s * z.q;
    const double h = (mxx + myy + mzz) / 2.0;
    out[0][e] += f * x.s * y.s * z.s;
    out[1][e] += f * x.d * y.s * z.s;
    out[2][e] += f * x.s * y.d * z.s;
    out[3][e] += f * x.s * y.s * z.d;
    out[4][e] += f * (1.5 * mxx - h);
    out[5][e] += f * 1.5 * x.d * y.d * z.s;
    out[6][e] += f * (1.5 * myy - h);
    out[7][e] += f * 1.5 * x.d * y.s * z.d;
    out[8][e] += f * 1.5 * x.s * y.d * z.d;
    out[9][e] += f * (1.5 * mzz - h);
  }
}

int highest_power(const Contraction& c) {
  int top = 0;
  for (const CartesianTerm& t : c.terms) top = std::max({top, int{t.i}, int{t.j}, int{t.k}});
  return top;
}

}  // namespace

MultipoleDerivatives multipole_derivatives(const Contraction& a, const Contraction& b) {
  MultipoleDerivatives out{};
  if (a.alpha.empty() || b.alpha.empty()) return out;
  const double mu_min = a.alpha_min * b.alpha_min / (a.alpha_min + b.alpha_min);
  if (mu_min * distance_sq(a.centre, b.centre) > 750.0) return out;
  // ∂/∂B_e of b's primitive (e − B_e)^k e^{−β|r−B|²} is
  // 2β (e − B_e)^(k+1) e^{…} − k (e − B_e)^(k−1) e^{…}: the same 1-D moments
  // with b's power along e raised and lowered; the other two factors stay.
  for_each_primitive_pair(a, b, [&](const CartesianTerm& ta, const CartesianTerm& tb, double f, double p,
                                    const Vec3& centre, double beta) {
    const Moments m = gaussian_moments(p);
    const std::array<int, 3> pa{ta.i, ta.j, ta.k}, pb{tb.i, tb.j, tb.k};
    std::array<Direction, 3> base, deriv;
    for (size_t e = 0; e < 3; ++e) {
      const auto [value, derivative] =
          direction_and_derivative(pa[e], pb[e], centre[e] - a.centre[e], centre[e] - b.centre[e], beta, m);
      base[e] = value;
      deriv[e] = derivative;
    }
    add_derivative_terms(out, f, {&base[0], &base[1], &base[2]}, {&deriv[0], &deriv[1], &deriv[2]});
  });
  return out;
}

void shell_multipole_derivatives(std::span<const Contraction> a, std::span<const Contraction> b,
                                 std::span<MultipoleDerivatives> out, double exponent_cutoff) {
  if (out.size() != a.size() * b.size())
    throw std::invalid_argument("shell_multipole_derivatives: out must hold one entry per function pair");
  std::fill(out.begin(), out.end(), MultipoleDerivatives{});
  if (a.empty() || b.empty()) return;
  const Contraction& a0 = a.front();
  const Contraction& b0 = b.front();
  for (const Contraction& c : a)
    if (c.alpha != a0.alpha || c.coefficient != a0.coefficient || c.centre != a0.centre)
      throw std::invalid_argument("shell_multipole_derivatives: the functions of a shell share their primitives");
  for (const Contraction& c : b)
    if (c.alpha != b0.alpha || c.coefficient != b0.coefficient || c.centre != b0.centre)
      throw std::invalid_argument("shell_multipole_derivatives: the functions of a shell share their primitives");
  if (a0.alpha.empty() || b0.alpha.empty()) return;
  const double r2 = distance_sq(a0.centre, b0.centre);
  const double mu_min = a0.alpha_min * b0.alpha_min / (a0.alpha_min + b0.alpha_min);
  if (mu_min * r2 > 750.0) return;
  int top_a = 0, top_b = 0;
  for (const Contraction& c : a) top_a = std::max(top_a, highest_power(c));
  for (const Contraction& c : b) top_b = std::max(top_b, highest_power(c));
  const size_t na = a0.alpha.size(), nb = b0.alpha.size();
  const auto powers_a = static_cast<size_t>(top_a) + 1, powers_b = static_cast<size_t>(top_b) + 1;
  // Per primitive pair: the prefactor without the normalisations and
  // coefficients, and the 1-D factors with their derivatives for every pair
  // of powers along each axis. They depend on the primitives alone, so every
  // function pair reads them, and sums in the order `multipole_derivatives`
  // does.
  const size_t per_pair = 3 * powers_a * powers_b;
  thread_local std::vector<double> prefactor;
  thread_local std::vector<std::pair<Direction, Direction>> factors;
  thread_local std::vector<char> kept;
  prefactor.resize(na * nb);
  factors.resize(na * nb * per_pair);
  kept.assign(na * nb, 0);
  for (size_t ipa = 0; ipa < na; ++ipa) {
    const double aa = a0.alpha[ipa];
    for (size_t ipb = 0; ipb < nb; ++ipb) {
      const double ab = b0.alpha[ipb];
      const double p = aa + ab;
      const double exponent = aa * ab / p * r2;
      if (exponent > exponent_cutoff) continue;
      kept[ipa * nb + ipb] = 1;
      Vec3 centre;
      for (int c = 0; c < 3; ++c) centre[c] = (aa * a0.centre[c] + ab * b0.centre[c]) / p;
      const double pi_p = std::numbers::pi / p, half_over_p = 0.5 / p;
      prefactor[ipa * nb + ipb] = pi_p * std::sqrt(pi_p) * std::exp(-exponent);
      auto* slot = &factors[(ipa * nb + ipb) * per_pair];
      for (size_t e = 0; e < 3; ++e) {
        // S[j][i] = ∫ (x − A)^i (x − B)^j e^{−p(x−P)²} dx / √(π/p): raised in
        // i by the Obara–Saika step, then in j by (x − B) = (x − A) + (A − B).
        // The dipole and quadrupole about A are S one and two powers of i up;
        // the derivative takes b's power one up and one down.
        const double pa = centre[e] - a0.centre[e], ab_shift = a0.centre[e] - b0.centre[e];
        std::array<std::array<double, 2 * kMaxPower + 4>, kMaxPower + 2> table;
        const size_t top_j = powers_b, top_i = powers_a + 1 + top_j;
        table[0][0] = 1.0;
        table[0][1] = pa;
        for (size_t i = 1; i < top_i; ++i)
          table[0][i + 1] = pa * table[0][i] + static_cast<double>(i) * half_over_p * table[0][i - 1];
        for (size_t j = 0; j < top_j; ++j)
          for (size_t i = 0; i + j < top_i; ++i) table[j + 1][i] = table[j][i + 1] + ab_shift * table[j][i];
        auto value = [&](size_t i, size_t j) { return Direction{table[j][i], table[j][i + 1], table[j][i + 2]}; };
        for (size_t i = 0; i < powers_a; ++i)
          for (size_t j = 0; j < powers_b; ++j) {
            const Direction up = value(i, j + 1);
            Direction derivative{2.0 * ab * up.s, 2.0 * ab * up.d, 2.0 * ab * up.q};
            if (j > 0) {
              const Direction down = value(i, j - 1);
              const auto k = static_cast<double>(j);
              derivative.s -= k * down.s;
              derivative.d -= k * down.d;
              derivative.q -= k * down.q;
            }
            slot[(e * powers_a + i) * powers_b + j] = {value(i, j), derivative};
          }
      }
    }
  }
  for (size_t fa = 0; fa < a.size(); ++fa)
    for (size_t fb = 0; fb < b.size(); ++fb) {
      MultipoleDerivatives& d = out[fa * b.size() + fb];
      const Contraction& ca = a[fa];
      const Contraction& cb = b[fb];
      for (size_t ita = 0; ita < ca.terms.size(); ++ita) {
        const CartesianTerm& ta = ca.terms[ita];
        for (size_t itb = 0; itb < cb.terms.size(); ++itb) {
          const CartesianTerm& tb = cb.terms[itb];
          const std::array<size_t, 3> pa{ta.i, ta.j, ta.k}, pb{tb.i, tb.j, tb.k};
          for (size_t ipa = 0; ipa < na; ++ipa)
            for (size_t ipb = 0; ipb < nb; ++ipb) {
              if (!kept[ipa * nb + ipb]) continue;
              const double f = prefactor[ipa * nb + ipb] * ca.norm[ita * na + ipa] * cb.norm[itb * nb + ipb] *
                               a0.coefficient[ipa] * b0.coefficient[ipb] * ta.coefficient * tb.coefficient;
              const auto* slot = &factors[(ipa * nb + ipb) * per_pair];
              std::array<const Direction*, 3> base, deriv;
              for (size_t e = 0; e < 3; ++e) {
                const auto& [value, derivative] = slot[(e * powers_a + pa[e]) * powers_b + pb[e]];
                base[e] = &value;
                deriv[e] = &derivative;
              }
              add_derivative_terms(d, f, base, deriv);
            }
        }
      }
    }
}

Vec3 overlap_derivative(const Contraction& a, const Contraction& b) {
  Vec3 out{};
  if (a.alpha.empty() || b.alpha.empty()) return out;
  const double mu_min = a.alpha_min * b.alpha_min / (a.alpha_min + b.alpha_min);
  if (mu_min * distance_sq(a.centre, b.centre) > 750.0) return out;
  // ∂/∂B_e of (e − B_e)^k e^{−β(e−B_e)²} is 2β (e − B_e)^(k+1) − k (e − B_e)^(k−1).
  for_each_primitive_pair(a, b, [&](const CartesianTerm& ta, const CartesianTerm& tb, double f, double p,
                                    const Vec3& centre, double beta) {
    const std::array<int, 3> pa{ta.i, ta.j, ta.k}, pb{tb.i, tb.j, tb.k};
    const Moments m = gaussian_moments(p, static_cast<size_t>(std::max({pa[0] + pb[0], pa[1] + pb[1], pa[2] + pb[2]}) + 1));
    std::array<double, 3> value{}, derivative{};
    for (size_t e = 0; e < 3; ++e) {
      const double da = centre[e] - a.centre[e], db = centre[e] - b.centre[e];
      // The polynomials of b's powers k − 1, k and k + 1, each the last times (t + db).
      const int k = pb[e];
      const auto down = product_polynomial(pa[e], std::max(k - 1, 0), da, db);
      std::array<double, 2 * kMaxPower + 2> c{}, up{};
      const int top = pa[e] + k;
      if (k == 0) {
        std::copy(down.begin(), down.end(), c.begin());
      } else {
        for (int j = 0; j <= top; ++j) c[j] = down[j] * db + (j > 0 ? down[j - 1] : 0.0);
      }
      for (int j = 0; j <= top + 1; ++j) up[j] = c[j] * db + (j > 0 ? c[j - 1] : 0.0);
      double v = 0.0, u = 0.0, w = 0.0;
      for (int j = 0; j <= top; ++j) v += c[j] * m[j];
      for (int j = 0; j <= top + 1; ++j) u += up[j] * m[j];
      if (k > 0)
        for (int j = 0; j < top; ++j) w += down[j] * m[j];
      value[e] = v;
      derivative[e] = 2.0 * beta * u - k * w;
    }
    out[0] += f * derivative[0] * value[1] * value[2];
    out[1] += f * value[0] * derivative[1] * value[2];
    out[2] += f * value[0] * value[1] * derivative[2];
  });
  return out;
}

MultipoleIntegrals sto_ng_integrals(uint8_t n_a, uint8_t l_a, uint8_t m_a, const Vec3& centre_a, uint8_t g_a,
                                    uint8_t n_b, uint8_t l_b, uint8_t m_b, const Vec3& centre_b, uint8_t g_b,
                                    double zeta_a, double zeta_b) {
  return multipoles(contract(expansion(n_a, l_a, g_a), zeta_a, cartesian_terms(l_a, m_a), centre_a),
                    contract(expansion(n_b, l_b, g_b), zeta_b, cartesian_terms(l_b, m_b), centre_b));
}

}  // namespace tessanor::qm::wavefunction::sto_ng
