#pragma once
// Neumaier's compensated sum: a running total that keeps the low-order bits
// a plain double drops, so that sums over weeks of points do not drift.

class TCompensatedSum {
public:
    void Add(double v)
    {
        const double t = Sum_ + v;
        // Whichever operand is larger keeps its bits; the lost part of the
        // smaller one is carried in the compensation.
        if ((Sum_ >= 0 ? Sum_ : -Sum_) >= (v >= 0 ? v : -v))
            Comp_ += (Sum_ - t) + v;
        else
            Comp_ += (v - t) + Sum_;
        Sum_ = t;
    }
    void Add(const TCompensatedSum& other)
    {
        Add(other.Sum_);
        Add(other.Comp_);
    }
    double Value() const { return Sum_ + Comp_; }
    void Clear() { Sum_ = Comp_ = 0.0; }

private:
    double Sum_ = 0.0;
    double Comp_ = 0.0;
};
