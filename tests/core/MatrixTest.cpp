#include "core/Errors.h"
#include "core/Matrix2.h"
#include "core/NumericFlavour.h"

#include <gtest/gtest.h>

#include <array>
#include <complex>

namespace vesk {
namespace {

using Cx = std::complex<double>;
// A 2x2 matrix or an S/T/Z set in the order 11, 12, 21, 22.
using M2 = std::array<Cx, 4>;

M2 Inv(const M2& m, NumericFlavour flavour = NumericFlavour::Desktop) {
    std::array<double, 8> r{};
    MatInv2(m[0].real(), m[0].imag(), m[1].real(), m[1].imag(), m[2].real(), m[2].imag(),
            m[3].real(), m[3].imag(), r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], flavour);
    return {Cx{r[0], r[1]}, {r[2], r[3]}, {r[4], r[5]}, {r[6], r[7]}};
}

M2 Mul(const M2& a, const M2& b) {
    std::array<double, 8> r{};
    MatMul2(a[0].real(), a[0].imag(), a[1].real(), a[1].imag(), a[2].real(), a[2].imag(),
            a[3].real(), a[3].imag(), b[0].real(), b[0].imag(), b[1].real(), b[1].imag(),
            b[2].real(), b[2].imag(), b[3].real(), b[3].imag(), r[0], r[1], r[2], r[3], r[4], r[5],
            r[6], r[7]);
    return {Cx{r[0], r[1]}, {r[2], r[3]}, {r[4], r[5]}, {r[6], r[7]}};
}

// The four two-port conversions share one shape: eight Doubles in, eight out.
using Conversion = void (*)(double, double, double, double, double, double, double, double, double&,
                            double&, double&, double&, double&, double&, double&, double&,
                            NumericFlavour);

M2 Apply(Conversion f, const M2& m, NumericFlavour flavour = NumericFlavour::Desktop) {
    std::array<double, 8> r{};
    f(m[0].real(), m[0].imag(), m[1].real(), m[1].imag(), m[2].real(), m[2].imag(), m[3].real(),
      m[3].imag(), r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], flavour);
    return {Cx{r[0], r[1]}, {r[2], r[3]}, {r[4], r[5]}, {r[6], r[7]}};
}

M2 ToZ(float zRef, const M2& s) {
    std::array<double, 8> r{};
    SToZ(zRef, s[0].real(), s[0].imag(), s[1].real(), s[1].imag(), s[2].real(), s[2].imag(),
         s[3].real(), s[3].imag(), r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7]);
    return {Cx{r[0], r[1]}, {r[2], r[3]}, {r[4], r[5]}, {r[6], r[7]}};
}

M2 FromZ(float zRef, const M2& z) {
    std::array<double, 8> r{};
    ZToS(zRef, z[0].real(), z[0].imag(), z[1].real(), z[1].imag(), z[2].real(), z[2].imag(),
         z[3].real(), z[3].imag(), r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7]);
    return {Cx{r[0], r[1]}, {r[2], r[3]}, {r[4], r[5]}, {r[6], r[7]}};
}

M2 Convert(float zFrom, float zTo, const M2& s, NumericFlavour flavour = NumericFlavour::Desktop) {
    std::array<double, 8> r{};
    ConvertToSystemZo(zFrom, zTo, s[0].real(), s[0].imag(), s[1].real(), s[1].imag(), s[2].real(),
                      s[2].imag(), s[3].real(), s[3].imag(), r[0], r[1], r[2], r[3], r[4], r[5],
                      r[6], r[7], flavour);
    return {Cx{r[0], r[1]}, {r[2], r[3]}, {r[4], r[5]}, {r[6], r[7]}};
}

void ExpectNear(const M2& got, const M2& want, double tol = 1e-12) {
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(got[i].real(), want[i].real(), tol) << "element " << i;
        EXPECT_NEAR(got[i].imag(), want[i].imag(), tol) << "element " << i;
    }
}

const M2 kIdentity{Cx{1, 0}, {0, 0}, {0, 0}, {1, 0}};
const M2 kZero{};

TEST(MatInv2, IdentityDiagonalAndSingular) {
    ExpectNear(Inv(kIdentity), kIdentity);
    ExpectNear(Inv({Cx{2, 0}, {0, 0}, {0, 0}, {4, 0}}), {Cx{0.5, 0}, {0, 0}, {0, 0}, {0.25, 0}});
    // Zero determinant: the reciprocal is CDiv's floored 1 / 0 = 0.
    ExpectNear(Inv({Cx{1, 0}, {2, 0}, {2, 0}, {4, 0}}), kZero);
}

TEST(MatInv2, TimesTheMatrixIsTheIdentity) {
    const M2 m{Cx{1, 1}, {2, -0.5}, {0, 3}, {4, -1}};
    ExpectNear(Mul(m, Inv(m)), kIdentity);
    ExpectNear(Mul(Inv(m), m), kIdentity);
}

TEST(MatInv2, OutputsMayBeTheInputs) {
    double a = 2, ai = 0, b = 0, bi = 0, c = 0, ci = 0, d = 4, di = 0;
    MatInv2(a, ai, b, bi, c, ci, d, di, a, ai, b, bi, c, ci, d, di);
    EXPECT_DOUBLE_EQ(a, 0.5);
    EXPECT_DOUBLE_EQ(d, 0.25);
}

TEST(Determinants, Det2AndDet3) {
    double re, im;
    Det2(1, 0, 2, 0, 3, 0, 4, 0, re, im);
    EXPECT_EQ(re, -2);
    EXPECT_EQ(im, 0);
    Det2(0, 1, 1, 0, 1, 0, 0, 1, re, im); // j*j - 1*1
    EXPECT_EQ(re, -2);
    EXPECT_EQ(im, 0);

    struct Case {
        std::array<Cx, 9> m;
        Cx det;
    };
    const Case cases[] = {
        {{Cx{1}, 0, 0, 0, 1, 0, 0, 0, 1}, 1},
        {{Cx{1}, 2, 3, 1, 2, 3, 7, 8, 10}, 0}, // two equal rows
        {{Cx{1}, 2, 3, 4, 5, 6, 7, 8, 10}, -3},
        {{Cx{2}, 0, 0, 0, 3, 0, 0, 0, Cx{0, 4}}, Cx{0, 24}},
        {{Cx{0}, 1, 0, 0, 0, 1, 1, 0, 0}, 1},  // a cyclic permutation
        {{Cx{0}, 1, 0, 1, 0, 0, 0, 0, 1}, -1}, // a swap
    };
    for (const auto& c : cases) {
        const auto& m = c.m;
        Det3(m[0].real(), m[0].imag(), m[1].real(), m[1].imag(), m[2].real(), m[2].imag(),
             m[3].real(), m[3].imag(), m[4].real(), m[4].imag(), m[5].real(), m[5].imag(),
             m[6].real(), m[6].imag(), m[7].real(), m[7].imag(), m[8].real(), m[8].imag(), re, im);
        EXPECT_NEAR(re, c.det.real(), 1e-12);
        EXPECT_NEAR(im, c.det.imag(), 1e-12);
    }
}

TEST(SToT, RoundTripsThroughTToS) {
    const M2 real{Cx{0.1, 0}, {0.5, 0}, {0.5, 0}, {0.2, 0}};
    ExpectNear(Apply(TToS, Apply(SToT, real)), real);
    const M2 complex{Cx{0.1, -0.3}, {0.7, 0.2}, {0.6, -0.4}, {-0.2, 0.05}};
    ExpectNear(Apply(TToS, Apply(SToT, complex)), complex);
    EXPECT_NEAR(Apply(SToT, real)[3].real(), 2, 1e-12); // T22 = 1 / S21
}

TEST(SToT, CascadeIsTheProductInSignalPathOrder) {
    // A followed by B: S21 = A21 B21 / (1 - A22 B11),
    // S11 = A11 + A12 A21 B11 / (1 - A22 B11).
    const M2 a{Cx{0.1, 0}, {0.5, 0}, {0.5, 0}, {0.2, 0}};
    const M2 b{Cx{0.3, 0}, {0.6, 0}, {0.6, 0}, {0.1, 0}};
    const M2 s = Apply(TToS, Mul(Apply(SToT, a), Apply(SToT, b)));
    EXPECT_NEAR(s[2].real(), 0.3 / 0.94, 1e-12);
    EXPECT_NEAR(s[0].real(), 0.1 + 0.075 / 0.94, 1e-12);
}

TEST(ConvertToSystemZo, RenormalisesTheReferenceImpedance) {
    const M2 s{Cx{0.1, -0.3}, {0.7, 0.2}, {0.6, -0.4}, {-0.2, 0.05}};
    ExpectNear(Convert(50, 50, s), s);
    // A matched two-port in 50 ohm, seen from 75 ohm.
    ExpectNear(Convert(50, 75, kZero), {Cx{-0.2, 0}, {0, 0}, {0, 0}, {-0.2, 0}});
    // A 75 ohm load on port 1 (S11 = 0.2 in 50 ohm) is matched in 75 ohm.
    EXPECT_NEAR(Convert(50, 75, {Cx{0.2, 0}, {0, 0}, {0, 0}, {0, 0}})[0].real(), 0, 1e-12);
    // Wherever Z exists, the same as Z with the old impedance turned into S
    // with the new one.
    for (float zTo : {10.0f, 25.0f, 75.0f, 200.0f})
        ExpectNear(Convert(50, zTo, s), FromZ(zTo, ToZ(50, s)));
}

TEST(ConvertToSystemZo, IdealOpenAndThruKeepTheirValues) {
    // I - S is singular for both, so Z does not exist (SToZ floors its divisor
    // to give zeros); the renormalised set is still well defined.
    const M2 open{Cx{1, 0}, {0, 0}, {0, 0}, {0, 0}};
    ExpectNear(ToZ(50, open), kZero);
    const M2 thru{Cx{0, 0}, {1, 0}, {1, 0}, {0, 0}};
    const M2 openBoth{Cx{1, 0}, {0, 0}, {0, 0}, {1, 0}};
    const M2 shortBoth{Cx{-1, 0}, {0, 0}, {0, 0}, {-1, 0}};
    for (NumericFlavour flavour : {NumericFlavour::Desktop, NumericFlavour::Server}) {
        for (float zTo : {75.0f, 10.0f, 200.0f}) {
            // An open at port 1 stays open; port 2's matched 50 ohm load is
            // a plain mismatch in the new impedance.
            const double g = (zTo - 50.0) / (zTo + 50.0);
            ExpectNear(Convert(50, zTo, open, flavour), {Cx{1, 0}, {0, 0}, {0, 0}, {-g, 0}});
            ExpectNear(Convert(50, zTo, thru, flavour), thru);
            ExpectNear(Convert(50, zTo, openBoth, flavour), openBoth);
            ExpectNear(Convert(50, zTo, shortBoth, flavour), shortBoth);
        }
    }
}

// scikit-rf 0.15's Network.renormalize (power waves; the same as every wave
// definition for real impedances) from 50 ohm to 75 and to 25 ohm. The sets
// are four points of its two-port "ring slot" (75, 85.5, 96 and 110 GHz), with
// S12 scaled by 0.97 at +2 degrees so that, as in a measurement, the two
// transmissions differ. (scikit-rf 0.15 itself goes through Z and misses an
// ideal thru by 1e-4, so the ideal sets are checked above instead.)
TEST(ConvertToSystemZo, AgreesWithScikitRf) {
    struct Case {
        float zTo;
        M2 in, want;
    };
    const M2 p1{
        Cx{-0.50372318099299995, 0.45784480476099998}, Cx{0.58227442971040733, 0.37632827877149677},
        Cx{0.61345710452000002, 0.36678138681700001}, Cx{-0.199584332837, 0.64833469639200003}};
    const M2 p2{Cx{-0.091311787200499997, 0.028512987511900002},
                Cx{0.93375933561861602, -0.16230290556895349},
                Cx{0.95621260303400002, -0.200816253483},
                Cx{0.060258653530399997, 0.0057773431491600002}};
    const M2 p3{Cx{-0.42310509648200001, -0.42923035909899998},
                Cx{0.4879221952300839, -0.58594912696780388},
                Cx{0.48162436761600003, -0.62125816663400002},
                Cx{-0.53041558036699998, -0.280453227616}};
    const M2 p4{Cx{-0.76309378315499998, -0.38824067811399998},
                Cx{0.12940187308852083, -0.47760203932518136},
                Cx{0.116139148626, -0.49672902815499997},
                Cx{-0.85516579877200005, 0.020955989289199999}};
    const Case cases[] = {
        {75,
         p1,
         {Cx{-0.65801165233115344, 0.43413089140025607},
          Cx{0.40329877970634243, 0.41316166310892466}, Cx{0.4303837475111168, 0.41117015644796812},
          Cx{-0.44623423412243557, 0.64500228746216104}}},
        {75,
         p2,
         {Cx{-0.11938432003845334, -0.040359879640661372},
          Cx{0.92145193772668232, -0.16691177095165591},
          Cx{0.94336647144647512, -0.20512196048742493},
          Cx{0.030213671675957253, -0.063886825695499139}}},
        {75,
         p3,
         {Cx{-0.6395035698183994, -0.42680727133291652},
          Cx{0.31334182791906567, -0.51554092142526631},
          Cx{0.30428745346023167, -0.54243540197484608},
          Cx{-0.70609165546615171, -0.29784446940366155}}},
        {75,
         p4,
         {Cx{-0.88320914707201614, -0.29013376750832409},
          Cx{0.068540894795358742, -0.34197071207756424},
          Cx{0.058313954428515009, -0.35479838710453931},
          Cx{-0.92871440987892928, 0.001973535541211659}}},
        {25,
         p1,
         {Cx{-0.29054119852160371, 0.44719093630742734},
          Cx{0.78314969415932278, 0.16790105282489229}, Cx{0.8129198791392227, 0.14481158955790532},
          Cx{0.11603041361775418, 0.52832611205495539}}},
        {25,
         p2,
         {Cx{-0.035642652607057901, 0.16291976792767715},
          Cx{0.91720677739389256, -0.21243972125957314},
          Cx{0.93735463964497157, -0.25187666353039262},
          Cx{0.11343986652915046, 0.13201636257267496}}},
        {25,
         p3,
         {Cx{-0.058469919682540852, -0.2226035364854794},
          Cx{0.72514910564057322, -0.59934139289212995},
          Cx{0.72555737261173048, -0.64359137023749202},
          Cx{-0.22249028064992077, -0.066649099183095833}}},
        {25,
         p4,
         {Cx{-0.34933551299389015, -0.47703624576338799},
          Cx{0.30126147854406593, -0.7199779447244552},
          Cx{0.28448566008594345, -0.75263219339249632},
          Cx{-0.57805867411052014, 0.14371493426477208}}},
    };
    for (const Case& c : cases)
        for (NumericFlavour flavour : {NumericFlavour::Desktop, NumericFlavour::Server}) {
            SCOPED_TRACE(c.zTo);
            ExpectNear(Convert(50, c.zTo, c.in, flavour), c.want, 1e-14);
            // And back again.
            ExpectNear(Convert(c.zTo, 50, c.want, flavour), c.in, 1e-14);
        }
}

TEST(ConvertToSystemZo, ServerLetsAnOverflowingDivisionThrough) {
    const M2 huge{Cx{1e300, 0}, {1e300, 0}, {1e300, 0}, {1e300, 0}};
    EXPECT_NO_THROW(Convert(50, 75, huge));
    // The desktop takes CDiv's stand-in for what cannot be computed.
    ExpectNear(Convert(50, 75, huge), {Cx{1e-6, 1e-9}, {1e-6, 1e-9}, {1e-6, 1e-9}, {1e-6, 1e-9}});
    EXPECT_THROW(Convert(50, 75, huge, NumericFlavour::Server), RuntimeError);
    EXPECT_NO_THROW(Apply(SToT, huge));
    EXPECT_THROW(Apply(SToT, huge, NumericFlavour::Server), RuntimeError);
}

} // namespace
} // namespace vesk
