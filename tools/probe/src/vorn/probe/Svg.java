package vorn.probe;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import java.util.function.UnaryOperator;
import mox.graph.PointExt2D;
import vorn.common.impexp.kxv.Edge;
import vorn.common.impexp.kxv.Hatch;
import vorn.common.impexp.kxv.Symbol;
import vorn.common.impexp.kxv.Text;
import vorn.eservice.impexp.KartexObject;

/**
 * The map query's answer as an SVG picture: edges as lines, hatches as filled polygons, symbols as
 * markers, texts at their anchors or along their points, the query's boundaries as dashed
 * rectangles (one dash pattern each), y growing upwards; coordinates on the edges and a scale bar;
 * a legend gives each code its colour and each boundary its line. Texts that would cover others are
 * left out, fairly: the codes take turns, each placing its next text that fits, so that no code loses
 * all its texts while others keep theirs; the legend counts what each code lost. Texts stay inside
 * the frame: one that would reach past it is moved in. Every drawn part carries the class of its
 * kind (edge, hatch, symbol, text, boundary).
 */
final class Svg {
    private static final String[] PALETTE = {"#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd", "#8c564b",
        "#e377c2", "#7f7f7f", "#bcbd22", "#17becf", "#393b79", "#637939"};
    private static final double MAP_PIXELS = 800;
    private static final double LEGEND_PIXELS = 330;

    /** What the picture holds: drawn parts by kind, and parts without the points to draw them. */
    final Map<String, Integer> drawn = new LinkedHashMap<>();
    int notDrawn;
    /** Texts left out because they would overlap texts already drawn, in all and by code. */
    int textsLeftOut;
    final Map<String, Integer> textsLeftOutByCode = new LinkedHashMap<>();
    /** Every code's texts, in the order of the answer, before the turns choose among them. */
    private final Map<String, List<Label>> labels = new LinkedHashMap<>();
    /** The texts chosen, by the object they belong to (its place in the answer). */
    private final Map<Integer, List<Label>> chosen = new java.util.HashMap<>();
    /** Where chosen texts are, in pixels of the map, by cells of a grid: a text that would overlap one is left out. */
    private final Map<Long, List<double[]>> taken = new java.util.HashMap<>();
    private static final double CELL = 32;
    private double mapWidth;
    private double mapHeight;

    /**
     * A text that may be drawn: where (world units; a path of points for a curved text of more than
     * one point) and the box it covers, in pixels of the map.
     */
    private record Label(int object, Text text, String colour, double x, double y, PointExt2D[] along, double[] box) {}
    private static final String[] BOUNDARY_DASHES = {"8 5", "2 3", "12 3 2 3", "4 4", "1 6"};
    private static final String[] BOUNDARY_COLOURS = {"#000000", "#555555", "#8b0000", "#00008b", "#006400"};
    private static final double LEFT = 70;
    private static final double TOP = 10;
    private static final double BOTTOM = 50;

    private final UnaryOperator<String> mask;
    private final Map<String, String> colours = new LinkedHashMap<>();
    private final Map<String, Integer> perCode = new LinkedHashMap<>();
    private final StringBuilder defs = new StringBuilder();
    private final StringBuilder body = new StringBuilder();
    private double xMin = Double.POSITIVE_INFINITY;
    private double yMin = Double.POSITIVE_INFINITY;
    private double xMax = Double.NEGATIVE_INFINITY;
    private double yMax = Double.NEGATIVE_INFINITY;
    private double unit; // world units per pixel
    private int pathNumber;

    /** {@code mask} hides the login in any text the module hands back. */
    private Svg(UnaryOperator<String> mask) {
        this.mask = mask;
        for (String kind : List.of("edge", "hatch", "symbol", "text", "boundary")) drawn.put(kind, 0);
    }

    /** Writes the picture of {@code objects} (may be null) in {@code boundaries} (empty: everywhere). */
    static Svg write(Path file, KartexObject[] objects, List<Options.Boundary> boundaries, List<String> codes,
            String title, UnaryOperator<String> mask) throws IOException {
        Svg svg = new Svg(mask);
        for (String code : codes) svg.colour(code);
        List<KartexObject> list = new ArrayList<>();
        if (objects != null) {
            for (KartexObject o : objects) if (o != null) list.add(o);
        }
        for (Options.Boundary b : boundaries) {
            svg.extend(b.xMin(), b.yMin());
            svg.extend(b.xMax(), b.yMax());
        }
        for (KartexObject o : list) svg.extent(o);
        if (svg.xMin > svg.xMax) {
            svg.xMin = 0;
            svg.yMin = 0;
            svg.xMax = 1;
            svg.yMax = 1;
        }
        double margin = Math.max(svg.xMax - svg.xMin, svg.yMax - svg.yMin) * 0.02;
        if (margin == 0) margin = 1;
        svg.xMin -= margin;
        svg.yMin -= margin;
        svg.xMax += margin;
        svg.yMax += margin;
        double w = svg.xMax - svg.xMin;
        double h = svg.yMax - svg.yMin;
        svg.unit = Math.max(w, h) / MAP_PIXELS;

        double mapWidth = w / svg.unit;
        double mapHeight = h / svg.unit;
        svg.mapWidth = mapWidth;
        svg.mapHeight = mapHeight;
        for (int i = 0; i < list.size(); i++) svg.labels(list.get(i), i);
        svg.chooseLabels();
        for (int i = 0; i < list.size(); i++) svg.object(list.get(i), i);
        for (int i = 0; i < boundaries.size(); i++) svg.boundary(boundaries.get(i), i);

        StringBuilder legend = svg.legend(list.size(), boundaries, LEFT + mapWidth + 16);
        double height = Math.max(TOP + mapHeight + BOTTOM, 40 + 18 * (svg.colours.size() + boundaries.size() + 3));
        StringBuilder out = new StringBuilder();
        out.append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
        out.append("<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\"")
                .append(" width=\"").append(n(LEFT + mapWidth + LEGEND_PIXELS)).append("\" height=\"").append(n(height))
                .append("\" font-family=\"sans-serif\">\n");
        out.append("<title>").append(svg.escape(title)).append("</title>\n");
        out.append("<rect class=\"background\" width=\"100%\" height=\"100%\" fill=\"white\"/>\n");
        // The map in world units, y turned upwards: a point (x, y) is drawn at (x, -y).
        out.append("<svg class=\"map\" x=\"").append(n(LEFT)).append("\" y=\"").append(n(TOP)).append("\" width=\"")
                .append(n(mapWidth)).append("\" height=\"")
                .append(n(mapHeight)).append("\" viewBox=\"").append(n(svg.xMin)).append(' ').append(n(-svg.yMax))
                .append(' ').append(n(w)).append(' ').append(n(h)).append("\">\n");
        if (svg.defs.length() > 0) out.append("<defs>\n").append(svg.defs).append("</defs>\n");
        out.append(svg.body);
        out.append("</svg>\n");
        out.append(svg.axes(mapWidth, mapHeight));
        out.append(legend);
        out.append("</svg>\n");
        Files.writeString(file, out, StandardCharsets.UTF_8);
        return svg;
    }

    // ---- coordinates and scale -------------------------------------------------------------

    /** A round step (1, 2 or 5 times a power of ten) near {@code span / parts}. */
    static double niceStep(double span, int parts) {
        double raw = span / parts;
        double power = Math.pow(10, Math.floor(Math.log10(raw)));
        for (double m : new double[] {1, 2, 5, 10}) {
            if (m * power >= raw) return m * power;
        }
        return 10 * power;
    }

    /** A frame around the map, the coordinates on its edges and a scale bar under it. */
    private StringBuilder axes(double mapWidth, double mapHeight) {
        StringBuilder a = new StringBuilder("<g class=\"axes\" font-size=\"10\" fill=\"#333\">\n");
        a.append("<rect x=\"").append(n(LEFT)).append("\" y=\"").append(n(TOP)).append("\" width=\"").append(n(mapWidth))
                .append("\" height=\"").append(n(mapHeight)).append("\" fill=\"none\" stroke=\"#999\"/>\n");
        double bottom = TOP + mapHeight;
        double xStep = niceStep(xMax - xMin, 5);
        for (double x = Math.ceil(xMin / xStep) * xStep; x <= xMax; x += xStep) {
            double px = LEFT + (x - xMin) / unit;
            a.append("<line class=\"tick\" x1=\"").append(n(px)).append("\" y1=\"").append(n(bottom)).append("\" x2=\"")
                    .append(n(px)).append("\" y2=\"").append(n(bottom + 4)).append("\" stroke=\"#999\"/>\n");
            a.append("<text class=\"coordinate\" x=\"").append(n(px)).append("\" y=\"").append(n(bottom + 14))
                    .append("\" text-anchor=\"middle\">").append(n(x)).append("</text>\n");
        }
        double yStep = niceStep(yMax - yMin, 5);
        for (double y = Math.ceil(yMin / yStep) * yStep; y <= yMax; y += yStep) {
            double py = TOP + (yMax - y) / unit;
            a.append("<line class=\"tick\" x1=\"").append(n(LEFT - 4)).append("\" y1=\"").append(n(py)).append("\" x2=\"")
                    .append(n(LEFT)).append("\" y2=\"").append(n(py)).append("\" stroke=\"#999\"/>\n");
            a.append("<text class=\"coordinate\" x=\"").append(n(LEFT - 6)).append("\" y=\"").append(n(py + 3))
                    .append("\" text-anchor=\"end\">").append(n(y)).append("</text>\n");
        }
        // The scale bar: a round length near a fifth of the map's width.
        double length = niceStep(xMax - xMin, 5);
        double x0 = LEFT;
        double y0 = bottom + 34;
        a.append("<g class=\"scale\"><line x1=\"").append(n(x0)).append("\" y1=\"").append(n(y0)).append("\" x2=\"")
                .append(n(x0 + length / unit)).append("\" y2=\"").append(n(y0)).append("\" stroke=\"black\" stroke-width=\"3\"/>")
                .append("<text x=\"").append(n(x0 + length / unit + 6)).append("\" y=\"").append(n(y0 + 4)).append("\">")
                .append(n(length)).append(" map units (x and y as the module gives them)</text></g>\n");
        a.append("</g>\n");
        return a;
    }

    // ---- extent -----------------------------------------------------------------------------

    private void extend(double x, double y) {
        if (!Double.isFinite(x) || !Double.isFinite(y)) return;
        xMin = Math.min(xMin, x);
        yMin = Math.min(yMin, y);
        xMax = Math.max(xMax, x);
        yMax = Math.max(yMax, y);
    }

    private void extend(PointExt2D[] points) {
        if (points == null) return;
        for (PointExt2D p : points) if (p != null) extend(p.getX(), p.getY());
    }

    private void extent(KartexObject o) {
        extend(o.getPoints());
        for (Edge e : orEmpty(o.getEdges())) extend(e.getPoints());
        for (Hatch h : orEmpty(o.getHatches())) extend(h.getPoints());
        for (Symbol s : orEmpty(o.getSymbols())) extend(s.getValue5(), s.getValue6());
        for (Text t : orEmpty(o.getTexts())) {
            if (t instanceof Text.Linear l) extend(l.getAnchorX(), l.getAnchorY());
            if (t instanceof Text.Curved c) extend(c.getPoints());
        }
    }

    // ---- parts ------------------------------------------------------------------------------

    private void object(KartexObject o, int index) {
        String code = String.valueOf(o.getCode());
        String colour = colour(code);
        perCode.merge(code, 1, Integer::sum);
        body.append("<g class=\"object\" data-code=\"").append(escape(code)).append("\"><title>")
                .append(escape(code + " " + o.getIdentifier())).append("</title>\n");
        for (Hatch h : orEmpty(o.getHatches())) {
            String points = points(h.getPoints());
            if (points == null || h.getPoints().length < 3) {
                notDrawn++;
                continue;
            }
            body.append("<polygon class=\"hatch\" points=\"").append(points).append("\" fill=\"").append(colour)
                    .append("\" fill-opacity=\"0.3\" stroke=\"").append(colour).append("\" stroke-width=\"")
                    .append(n(unit)).append("\"/>\n");
            count("hatch");
        }
        for (Edge e : orEmpty(o.getEdges())) {
            String points = points(e.getPoints());
            if (points == null || e.getPoints().length < 2) {
                notDrawn++;
                continue;
            }
            body.append("<polyline class=\"edge\" points=\"").append(points).append("\" fill=\"none\" stroke=\"")
                    .append(colour).append("\" stroke-width=\"").append(n(1.5 * unit)).append("\"/>\n");
            count("edge");
        }
        for (Symbol s : orEmpty(o.getSymbols())) {
            if (!Double.isFinite(s.getValue5()) || !Double.isFinite(s.getValue6())) {
                notDrawn++;
                continue;
            }
            body.append("<circle class=\"symbol\" cx=\"").append(n(s.getValue5())).append("\" cy=\"")
                    .append(n(-s.getValue6())).append("\" r=\"").append(n(3 * unit)).append("\" fill=\"").append(colour)
                    .append("\" stroke=\"black\" stroke-width=\"").append(n(0.5 * unit)).append("\"/>\n");
            count("symbol");
        }
        for (Label l : chosen.getOrDefault(index, List.of())) text(l);
        body.append("</g>\n");
    }

    // ---- texts: placed, then chosen by turns ------------------------------------------------------

    /** The texts of object {@code index} that can be placed, each moved inside the frame where it would reach out. */
    private void labels(KartexObject o, int index) {
        String code = String.valueOf(o.getCode());
        String colour = colour(code);
        List<Label> mine = labels.computeIfAbsent(code, k -> new ArrayList<>());
        for (Text t : orEmpty(o.getTexts())) {
            double width = 6 * String.valueOf(t.getDisplayedText()).length();
            PointExt2D[] points = t instanceof Text.Curved c ? c.getPoints() : null;
            if (t instanceof Text.Linear l && Double.isFinite(l.getAnchorX()) && Double.isFinite(l.getAnchorY())) {
                mine.add(placed(index, t, colour, l.getAnchorX(), l.getAnchorY(), width));
                continue;
            }
            if (points(points) == null) {
                notDrawn++;
                continue;
            }
            if (points.length == 1) {
                mine.add(placed(index, t, colour, points[0].getX(), points[0].getY(), width));
                continue;
            }
            double left = Double.POSITIVE_INFINITY;
            double right = Double.NEGATIVE_INFINITY;
            double top = Double.POSITIVE_INFINITY;
            double low = Double.NEGATIVE_INFINITY;
            for (PointExt2D p : points) {
                left = Math.min(left, (p.getX() - xMin) / unit);
                right = Math.max(right, (p.getX() - xMin) / unit);
                top = Math.min(top, (yMax - p.getY()) / unit);
                low = Math.max(low, (yMax - p.getY()) / unit);
            }
            mine.add(new Label(index, t, colour, 0, 0, points, new double[] {left, top - 10, right, low + 2}));
        }
    }

    /** A text at (x, y), world units, with its box moved inside the frame where it would reach out. */
    private Label placed(int index, Text t, String colour, double x, double y, double width) {
        double px = Math.max(0, Math.min((x - xMin) / unit, mapWidth - width));
        double py = Math.max(10, Math.min((yMax - y) / unit, mapHeight - 2));
        return new Label(index, t, colour, xMin + px * unit, yMax - py * unit, null,
                new double[] {px, py - 10, px + width, py + 2});
    }

    /**
     * Chooses the texts to draw: the codes take turns, and in each turn a code places the next of
     * its texts that covers none placed before; the texts it passes over are left out.
     */
    private void chooseLabels() {
        Map<String, java.util.Iterator<Label>> next = new LinkedHashMap<>();
        for (Map.Entry<String, List<Label>> e : labels.entrySet()) next.put(e.getKey(), e.getValue().iterator());
        while (!next.isEmpty()) {
            for (java.util.Iterator<Map.Entry<String, java.util.Iterator<Label>>> codes = next.entrySet().iterator();
                    codes.hasNext();) {
                Map.Entry<String, java.util.Iterator<Label>> code = codes.next();
                java.util.Iterator<Label> texts = code.getValue();
                boolean placed = false;
                while (!placed && texts.hasNext()) {
                    Label l = texts.next();
                    if (free(l.box)) {
                        take(l.box);
                        chosen.computeIfAbsent(l.object, k -> new ArrayList<>()).add(l);
                        placed = true;
                    } else {
                        textsLeftOut++;
                        textsLeftOutByCode.merge(code.getKey(), 1, Integer::sum);
                    }
                }
                if (!texts.hasNext()) codes.remove();
            }
        }
    }

    private boolean free(double[] b) {
        for (long cell : cells(b)) {
            for (double[] o : taken.getOrDefault(cell, List.of())) {
                if (b[0] < o[2] && o[0] < b[2] && b[1] < o[3] && o[1] < b[3]) return false;
            }
        }
        return true;
    }

    private void take(double[] b) {
        for (long cell : cells(b)) taken.computeIfAbsent(cell, k -> new ArrayList<>()).add(b);
    }

    /** The grid cells a box lies in. */
    private static List<Long> cells(double[] b) {
        List<Long> out = new ArrayList<>();
        long x0 = (long) Math.floor(b[0] / CELL);
        long x1 = (long) Math.floor(b[2] / CELL);
        long y0 = (long) Math.floor(b[1] / CELL);
        long y1 = (long) Math.floor(b[3] / CELL);
        for (long x = x0; x <= x1; x++) {
            for (long y = y0; y <= y1; y++) out.add(x * 1_000_003L + y);
        }
        return out;
    }

    private void text(Label l) {
        String content = escape(String.valueOf(l.text.getDisplayedText()));
        String style = "\" font-size=\"" + n(10 * unit) + "\" fill=\"" + l.colour + "\"";
        if (l.along == null) {
            body.append("<text class=\"text\" x=\"").append(n(l.x)).append("\" y=\"").append(n(-l.y))
                    .append(style).append(">").append(content).append("</text>\n");
        } else {
            String id = "along" + (++pathNumber);
            defs.append("<path id=\"").append(id).append("\" d=\"M ").append(points(l.along).replace(" ", " L "))
                    .append("\"/>\n");
            body.append("<text class=\"text\"").append(style.substring(1)).append("><textPath href=\"#").append(id)
                    .append("\" xlink:href=\"#").append(id).append("\">").append(content).append("</textPath></text>\n");
        }
        count("text");
    }

    private void boundary(Options.Boundary b, int index) {
        double x = Math.min(b.xMin(), b.xMax());
        double y = Math.max(b.yMin(), b.yMax());
        String[] dash = BOUNDARY_DASHES[index % BOUNDARY_DASHES.length].split(" ");
        StringBuilder pattern = new StringBuilder();
        for (String d : dash) pattern.append(pattern.length() == 0 ? "" : " ").append(n(Double.parseDouble(d) * unit));
        body.append("<rect class=\"boundary\" data-boundary=\"").append(index + 1).append("\" x=\"").append(n(x))
                .append("\" y=\"").append(n(-y)).append("\" width=\"")
                .append(n(Math.abs(b.xMax() - b.xMin()))).append("\" height=\"").append(n(Math.abs(b.yMax() - b.yMin())))
                .append("\" fill=\"none\" stroke=\"").append(BOUNDARY_COLOURS[index % BOUNDARY_COLOURS.length])
                .append("\" stroke-width=\"").append(n(1.5 * unit))
                .append("\" stroke-dasharray=\"").append(pattern).append("\"/>\n");
        count("boundary");
    }

    private StringBuilder legend(int objects, List<Options.Boundary> boundaries, double x) {
        StringBuilder out = new StringBuilder("<g class=\"legend\" font-size=\"12\">\n");
        out.append("<text x=\"").append(n(x)).append("\" y=\"20\" font-weight=\"bold\">").append(objects)
                .append(objects == 1 ? " object" : " objects").append("</text>\n");
        double y = 40;
        for (Map.Entry<String, String> c : colours.entrySet()) {
            out.append("<rect x=\"").append(n(x)).append("\" y=\"").append(n(y - 10)).append("\" width=\"12\" height=\"12\" fill=\"")
                    .append(c.getValue()).append("\"/>\n");
            int leftOut = textsLeftOutByCode.getOrDefault(c.getKey(), 0);
            int texts = labels.getOrDefault(c.getKey(), List.of()).size();
            out.append("<text x=\"").append(n(x + 18)).append("\" y=\"").append(n(y)).append("\">")
                    .append(escape(c.getKey())).append(" (").append(perCode.getOrDefault(c.getKey(), 0))
                    .append(leftOut > 0 ? "; " + leftOut + " of " + texts + " texts left out" : "").append(")</text>\n");
            y += 18;
        }
        for (int i = 0; i < boundaries.size(); i++) {
            Options.Boundary b = boundaries.get(i);
            out.append("<line class=\"legend-boundary\" x1=\"").append(n(x)).append("\" y1=\"").append(n(y - 4))
                    .append("\" x2=\"").append(n(x + 12)).append("\" y2=\"").append(n(y - 4)).append("\" stroke=\"")
                    .append(BOUNDARY_COLOURS[i % BOUNDARY_COLOURS.length]).append("\" stroke-width=\"2\" stroke-dasharray=\"")
                    .append(BOUNDARY_DASHES[i % BOUNDARY_DASHES.length]).append("\"/>\n");
            out.append("<text x=\"").append(n(x + 18)).append("\" y=\"").append(n(y)).append("\">boundary ").append(i + 1)
                    .append(": ").append(n(b.xMin())).append(',').append(n(b.yMin())).append(" to ").append(n(b.xMax()))
                    .append(',').append(n(b.yMax())).append("</text>\n");
            y += 18;
        }
        if (textsLeftOut > 0) {
            out.append("<text class=\"left-out\" x=\"").append(n(x)).append("\" y=\"").append(n(y + 6))
                    .append("\" font-size=\"11\">").append(textsLeftOut).append(textsLeftOut == 1 ? " text" : " texts")
                    .append(" left out where they</text>\n<text x=\"").append(n(x)).append("\" y=\"").append(n(y + 20))
                    .append("\" font-size=\"11\">would cover others</text>\n");
        }
        out.append("</g>\n");
        return out;
    }

    // ---- helpers ------------------------------------------------------------------------------

    private String colour(String code) {
        return colours.computeIfAbsent(code, k -> PALETTE[colours.size() % PALETTE.length]);
    }

    private void count(String kind) {
        drawn.merge(kind, 1, Integer::sum);
    }

    /** "x,-y x,-y ..." of the points, or null when there are none or one is not a number. */
    private static String points(PointExt2D[] points) {
        if (points == null || points.length == 0) return null;
        StringBuilder s = new StringBuilder();
        for (PointExt2D p : points) {
            if (p == null || !Double.isFinite(p.getX()) || !Double.isFinite(p.getY())) return null;
            if (s.length() > 0) s.append(' ');
            s.append(n(p.getX())).append(',').append(n(-p.getY()));
        }
        return s.toString();
    }

    private static String n(double d) {
        if (d == Math.rint(d) && Math.abs(d) < 1e15) return Long.toString((long) d);
        String s = String.format(Locale.ROOT, "%.4f", d);
        s = s.replaceFirst("0+$", "");
        return s.endsWith(".") ? s.substring(0, s.length() - 1) : s;
    }

    /** The text for XML: masked, escaped, without the characters XML cannot hold. */
    private String escape(String text) {
        String masked = mask.apply(text);
        StringBuilder out = new StringBuilder();
        masked.codePoints().forEach(c -> {
            switch (c) {
                case '&' -> out.append("&amp;");
                case '<' -> out.append("&lt;");
                case '>' -> out.append("&gt;");
                case '"' -> out.append("&quot;");
                default -> {
                    boolean allowed = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF)
                            || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
                    out.appendCodePoint(allowed ? c : 0xFFFD);
                }
            }
        });
        return out.toString();
    }

    private static <T> List<T> orEmpty(T[] array) {
        return array == null ? List.of() : java.util.Arrays.stream(array).filter(x -> x != null).toList();
    }
}
