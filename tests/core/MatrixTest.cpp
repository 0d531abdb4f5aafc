#include "core/Errors.h"
#include "core/Matrix2.h"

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
}

TEST(ConvertToSystemZo, IdealOpenGoesThroughTheDivisorFloor) {
    const M2 open{Cx{1, 0}, {0, 0}, {0, 0}, {0, 0}};
    // D = (1 - S11)(1 - S22) - S12 S21 is exactly 0, so every Z is 0.
    ExpectNear(ToZ(50, open), kZero);
    ExpectNear(Convert(50, 75, open), {Cx{-1, 0}, {0, 0}, {0, 0}, {-1, 0}});
}

TEST(ConvertToSystemZo, ServerLetsAnOverflowingDivisionThrough) {
    const M2 huge{Cx{1e300, 0}, {1e300, 0}, {1e300, 0}, {1e300, 0}};
    EXPECT_NO_THROW(Convert(50, 75, huge));
    EXPECT_THROW(Convert(50, 75, huge, NumericFlavour::Server), RuntimeError);
    EXPECT_NO_THROW(Apply(SToT, huge));
    EXPECT_THROW(Apply(SToT, huge, NumericFlavour::Server), RuntimeError);
}

} // namespace
} // namespace vesk
