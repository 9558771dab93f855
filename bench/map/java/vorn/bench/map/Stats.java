package vorn.bench.map;

import java.util.ArrayList;
import java.util.Collection;
import java.util.List;

/** Median and spread of a handful of figures. */
final class Stats {
    final List<Double> values = new ArrayList<>();

    Stats() {}

    Stats(Collection<Double> values) {
        this.values.addAll(values);
    }

    Stats add(double v) {
        if (!Double.isNaN(v) && !Double.isInfinite(v)) values.add(v);
        return this;
    }

    int size() {
        return values.size();
    }

    boolean isEmpty() {
        return values.isEmpty();
    }

    /** The median (the mean of the middle two for an even count); NaN when empty. */
    double median() {
        if (values.isEmpty()) return Double.NaN;
        List<Double> v = new ArrayList<>(values);
        v.sort(null);
        int n = v.size();
        return n % 2 == 1 ? v.get(n / 2) : (v.get(n / 2 - 1) + v.get(n / 2)) / 2;
    }

    double min() {
        return values.stream().mapToDouble(Double::doubleValue).min().orElse(Double.NaN);
    }

    double max() {
        return values.stream().mapToDouble(Double::doubleValue).max().orElse(Double.NaN);
    }

    double sum() {
        return values.stream().mapToDouble(Double::doubleValue).sum();
    }
}
