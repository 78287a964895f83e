// The secular phases of the batched SGP4 kernel (see sgp4_batch.cpp and sgp4_batch_kernel.h),
// built without contraction into fused multiply-adds.
#include "sgp4/sgp4_batch_kernel.h"

namespace engine::sgp4::batch {

// Secular gravity and drag, the long-period terms, and the start of Kepler's equation.
VASTORIN_SIMD_CLONES void secular_phase(Block& b, std::size_t n) {
#pragma omp simd
  for (std::size_t i = 0; i < n; ++i) {
    const double t_in = b.t[i];
    const bool finite_time = t_in - t_in == 0.0;
    const bool near_time = finite_time & (std::fabs(t_in) <= kMaxMinutes);
    const double t = near_time ? t_in : 0.0;

    const double xmdf = b.mo[i] + b.mdot[i] * t;
    const double argpdf = b.argpo[i] + b.argpdot[i] * t;
    const double nodedf = b.nodeo[i] + b.nodedot[i] * t;
    const double t2 = t * t;
    double nodem = nodedf + b.nodecf[i] * t2;
    const double t3 = t2 * t;
    const double t4 = t3 * t;
    double sin_xmdf, cos_xmdf;
    sin_cos(xmdf, sin_xmdf, cos_xmdf);
    const double delmtemp = 1.0 + b.eta[i] * cos_xmdf;
    const double delm = b.xmcof[i] * (delmtemp * delmtemp * delmtemp - b.delmo[i]);
    const double temp = b.full_drag[i] * (b.omgcof[i] * t + delm);
    double mm = xmdf + temp;
    double argpm = argpdf - temp;
    const double tempa = 1.0 - b.cc1[i] * t - b.d2[i] * t2 - b.d3[i] * t3 - b.d4[i] * t4;
    double sin_mm, cos_mm;
    sin_cos(mm, sin_mm, cos_mm);
    const double tempe =
        b.bstar[i] * b.cc4[i] * t + b.full_drag[i] * (b.bstar[i] * b.cc5[i] * (sin_mm - b.sinmao[i]));
    const double templ = b.t2cof[i] * t2 + b.t3cof[i] * t3 + t4 * (b.t4cof[i] + t * b.t5cof[i]);

    const double am = b.ao_pow[i] * tempa * tempa;
    const double nm = kXke / (am * std::sqrt(am));
    double em = b.ecco[i] - tempe;
    const bool bad_eccentricity = (em >= 1.0) | (em < -0.001);
    em = em < kMinEccentricity ? kMinEccentricity : em;
    mm = mm + b.no[i] * templ;
    const double xlm = wrapped(mm + argpm + nodem);
    nodem = wrapped(nodem);
    argpm = wrapped(argpm);
    mm = xlm - argpm - nodem;

    double sin_argp, cos_argp;
    sin_cos(argpm, sin_argp, cos_argp);
    const double axnl = em * cos_argp;
    const double inv = 1.0 / (am * (1.0 - em * em));
    const double aynl = em * sin_argp + inv * b.aycof[i];
    const double xl = mm + argpm + nodem + inv * b.xlcof[i] * axnl;

    b.am[i] = am;
    b.nm[i] = nm;
    b.axnl[i] = axnl;
    b.aynl[i] = aynl;
    b.u[i] = wrapped(xl - nodem);
    b.nodep[i] = nodem;
    b.incl_p[i] = b.inclo[i];
    b.sin_ip[i] = b.sinio[i];
    b.cos_ip[i] = b.cosio[i];
    b.con41_p[i] = b.con41[i];
    b.x1mth2_p[i] = b.x1mth2[i];
    b.x7thm1_p[i] = b.x7thm1[i];
    b.eo1[i] = b.u[i];
    b.sineo1[i] = 0.0;
    b.coseo1[i] = 0.0;
    b.converged[i] = 0.0;
    b.code[i] = !finite_time ? kErrTimeNotFinite : !near_time ? kErrTimeTooFar
                : bad_eccentricity ? kErrMeanEccentricity : kOk;
  }
}

// The deep-space secular phase: secular gravity and the simplified drag (deep-space models
// always take it), the lunar-solar secular terms and the resonance, the lunar-solar periodics
// (in Lyddane's form below 0.2 rad), and the start of Kepler's equation, with the inclination
// terms of the perturbed inclination for the short-period phase.
VASTORIN_SIMD_CLONES void deep_secular_phase(Block& b, std::size_t n) {
#pragma omp simd
  for (std::size_t i = 0; i < n; ++i) {
    const double t_in = b.t[i];
    const bool finite_time = t_in - t_in == 0.0;
    const bool near_time = finite_time & (std::fabs(t_in) <= kMaxMinutes);
    const double t = near_time ? t_in : 0.0;
    const double t2 = t * t;

    // Secular gravity and drag, then the lunar-solar secular rates.
    const double tempa = 1.0 - b.cc1[i] * t;
    const double tempe = b.bstar[i] * b.cc4[i] * t;
    const double templ = b.t2cof[i] * t2;
    double em = b.ecco[i] + b.dedt[i] * t;
    const double inclm = b.inclo[i] + b.didt[i] * t;
    double argpm = (b.argpo[i] + b.argpdot[i] * t) + b.domdt[i] * t;
    double nodem = (b.nodeo[i] + b.nodedot[i] * t + b.nodecf[i] * t2) + b.dnodt[i] * t;
    double mm = (b.mo[i] + b.mdot[i] * t) + b.dmdt[i] * t;
    // The resonance: the mean anomaly from the resonant longitude and the Greenwich angle.
    const double theta = wrapped(b.gsto[i] + t * kRptim);
    const double xl_res = b.res_xl[i];
    const double mm_res = b.half_day[i] != 0.0 ? xl_res - 2.0 * nodem + 2.0 * theta
                                               : xl_res - nodem - argpm + theta;
    mm = b.resonant[i] != 0.0 ? mm_res : mm;
    const bool bad_motion = !(b.res_nm[i] > 0.0);
    // (ke / n)^(2/3) of the resonant mean motion, which stays within a few percent of the
    // epoch's: Newton's method on a^3 = (ke / n)^2 from the epoch's semi-major axis, whose
    // relative error squares at each step, ends within a unit in the last place of the power.
    const double ratio = kXke / (bad_motion ? b.no[i] : b.res_nm[i]);
    const double cube = ratio * ratio;
    double a = b.ao_pow[i];
    for (int k = 0; k < 5; ++k) a = (2.0 * a + cube / (a * a)) * (1.0 / 3.0);
    const double ao = b.resonant[i] != 0.0 ? a : b.ao_pow[i];

    const double am = ao * tempa * tempa;
    const double nm = kXke / (am * std::sqrt(am));
    em = em - tempe;
    const bool bad_eccentricity = (em >= 1.0) | (em < -0.001);
    em = em < kMinEccentricity ? kMinEccentricity : em;
    mm = mm + b.no[i] * templ;
    const double xlm = wrapped(mm + argpm + nodem);
    nodem = wrapped(nodem);
    argpm = wrapped(argpm);
    mm = xlm - argpm - nodem;

    // Lunar-solar periodics: the Sun's terms, then the Moon's.
    double sin_zm, cos_zm, sinzf, coszf;
    double zm = b.zmos[i] + kZns * t;
    sin_cos(zm, sin_zm, cos_zm);
    sin_cos(zm + 2.0 * kZes * sin_zm, sinzf, coszf);
    double f2 = 0.5 * sinzf * sinzf - 0.25;
    double f3 = -0.5 * sinzf * coszf;
    const double ses = b.se2[i] * f2 + b.se3[i] * f3;
    const double sis = b.si2[i] * f2 + b.si3[i] * f3;
    const double sls = b.sl2[i] * f2 + b.sl3[i] * f3 + b.sl4[i] * sinzf;
    const double sghs = b.sgh2[i] * f2 + b.sgh3[i] * f3 + b.sgh4[i] * sinzf;
    const double shs = b.sh2[i] * f2 + b.sh3[i] * f3;
    zm = b.zmol[i] + kZnl * t;
    sin_cos(zm, sin_zm, cos_zm);
    sin_cos(zm + 2.0 * kZel * sin_zm, sinzf, coszf);
    f2 = 0.5 * sinzf * sinzf - 0.25;
    f3 = -0.5 * sinzf * coszf;
    const double sel = b.ee2[i] * f2 + b.e3[i] * f3;
    const double sil = b.xi2[i] * f2 + b.xi3[i] * f3;
    const double sll = b.xl2[i] * f2 + b.xl3[i] * f3 + b.xl4[i] * sinzf;
    const double sghl = b.xgh2[i] * f2 + b.xgh3[i] * f3 + b.xgh4[i] * sinzf;
    const double shll = b.xh2[i] * f2 + b.xh3[i] * f3;
    const double pe = ses + sel;
    const double pinc = sis + sil;
    const double pl = sls + sll;
    const double pgh = sghs + sghl;
    const double ph = shs + shll;

    double xincp = inclm + pinc;
    const double ep = em + pe;
    double sinip, cosip;
    sin_cos(xincp, sinip, cosip);
    const double mp = mm + pl;
    // The ordinary form.
    const double ph_over_sin = ph / sinip;
    const double argp_ordinary = argpm + (pgh - cosip * ph_over_sin);
    const double node_ordinary = nodem + ph_over_sin;
    // Lyddane's form: the node and inclination terms on the components of the orbit normal.
    double sinop, cosop;
    sin_cos(nodem, sinop, cosop);
    const double alfdp = sinip * sinop + (ph * cosop + pinc * cosip * sinop);
    const double betdp = sinip * cosop + (-ph * sinop + pinc * cosip * cosop);
    const double xnoh = wrapped_positive(nodem);
    const double xls = (mm + argpm + cosip * xnoh) + (pl + pgh - pinc * xnoh * sinip);
    double node_lyddane = arctangent(alfdp, betdp);
    node_lyddane = node_lyddane < 0.0 ? node_lyddane + kTwoPi : node_lyddane;
    const double node_shift = node_lyddane < xnoh ? kTwoPi : -kTwoPi;
    node_lyddane = std::fabs(xnoh - node_lyddane) > kPi ? node_lyddane + node_shift : node_lyddane;
    const double argp_lyddane = xls - mp - cosip * node_lyddane;
    const bool lyddane = xincp < kLyddaneInclination;
    double nodep = lyddane ? node_lyddane : node_ordinary;
    double argpp = lyddane ? argp_lyddane : argp_ordinary;
    // A negative inclination is the positive one with the node turned half round.
    const bool negative_inclination = xincp < 0.0;
    xincp = negative_inclination ? -xincp : xincp;
    nodep = negative_inclination ? nodep + kPi : nodep;
    argpp = negative_inclination ? argpp - kPi : argpp;
    sinip = negative_inclination ? -sinip : sinip;
    const bool bad_perturbed_eccentricity = (ep < 0.0) | (ep > 1.0);

    // Long-period periodics at the perturbed inclination.
    const double aycof = -0.5 * kJ3oJ2 * sinip;
    const double onepc = std::fabs(cosip + 1.0) > kTemp4 ? 1.0 + cosip : kTemp4;
    const double xlcof = -0.25 * kJ3oJ2 * sinip * (3.0 + 5.0 * cosip) / onepc;
    double sin_argp, cos_argp;
    sin_cos(argpp, sin_argp, cos_argp);
    const double axnl = ep * cos_argp;
    const double inv = 1.0 / (am * (1.0 - ep * ep));
    const double aynl = ep * sin_argp + inv * aycof;
    const double xl = mp + argpp + nodep + inv * xlcof * axnl;
    const double cosisq = cosip * cosip;

    b.am[i] = am;
    b.nm[i] = nm;
    b.axnl[i] = axnl;
    b.aynl[i] = aynl;
    b.u[i] = wrapped(xl - nodep);
    b.nodep[i] = nodep;
    b.incl_p[i] = xincp;
    b.sin_ip[i] = sinip;
    b.cos_ip[i] = cosip;
    b.con41_p[i] = 3.0 * cosisq - 1.0;
    b.x1mth2_p[i] = 1.0 - cosisq;
    b.x7thm1_p[i] = 7.0 * cosisq - 1.0;
    b.eo1[i] = b.u[i];
    b.sineo1[i] = 0.0;
    b.coseo1[i] = 0.0;
    b.converged[i] = 0.0;
    b.code[i] = !finite_time                 ? kErrTimeNotFinite
                : !near_time                 ? kErrTimeTooFar
                : bad_motion                 ? kMeanMotionCode
                : bad_eccentricity           ? kEccentricityCode
                : bad_perturbed_eccentricity ? kPerturbedEccentricityCode
                                             : kOk;
  }
}

}  // namespace engine::sgp4::batch
