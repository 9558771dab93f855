package vorn.common.impexp.kxv;

import mox.graph.PointExt2D;

import vorn.common.Value;

/**
 * A text of a map object. Every text is of one of the eight nested classes: {@link Linear} (placed
 * at an anchor) or {@link Curved} (along a point list), each optionally with a reference point
 * ({@code Referenced}) and optionally with a padding value ({@code Padded}). Each variant's
 * constructor takes the arguments of its enclosing class followed by its own.
 */
public abstract class Text extends Value {
    private final String text1;
    private final int number2;
    private final int number3;
    private final String text4;
    private final String displayedText;
    private final int number6;
    private final double value7;

    protected Text(String text1, int number2, int number3, String text4, String displayedText,
            int number6, double value7) {
        this.text1 = text1;
        this.number2 = number2;
        this.number3 = number3;
        this.text4 = text4;
        this.displayedText = displayedText;
        this.number6 = number6;
        this.value7 = value7;
    }

    public String getText1() { return text1; }
    public int getNumber2() { return number2; }
    public int getNumber3() { return number3; }
    public String getText4() { return text4; }
    public String getDisplayedText() { return displayedText; }
    public int getNumber6() { return number6; }
    public double getValue7() { return value7; }

    @Override
    protected void fields(Fields fields) {
        fields.add("text1", text1).add("number2", number2).add("number3", number3)
                .add("text4", text4).add("displayedText", displayedText).add("number6", number6)
                .add("value7", value7);
    }

    /** A straight text placed at an anchor. */
    public static class Linear extends Text {
        private final double anchorX;
        private final double anchorY;
        private final double value10;

        public Linear(String text1, int number2, int number3, String text4, String displayedText,
                int number6, double value7, double anchorX, double anchorY, double value10) {
            super(text1, number2, number3, text4, displayedText, number6, value7);
            this.anchorX = anchorX;
            this.anchorY = anchorY;
            this.value10 = value10;
        }

        public double getAnchorX() { return anchorX; }
        public double getAnchorY() { return anchorY; }
        public double getValue10() { return value10; }

        @Override
        protected void fields(Fields fields) {
            super.fields(fields);
            fields.add("anchorX", anchorX).add("anchorY", anchorY).add("value10", value10);
        }

        /** A linear text with a reference point. */
        public static class Referenced extends Linear {
            private final double referenceX;
            private final double referenceY;

            public Referenced(String text1, int number2, int number3, String text4,
                    String displayedText, int number6, double value7, double anchorX,
                    double anchorY, double value10, double referenceX, double referenceY) {
                super(text1, number2, number3, text4, displayedText, number6, value7, anchorX,
                        anchorY, value10);
                this.referenceX = referenceX;
                this.referenceY = referenceY;
            }

            public double getReferenceX() { return referenceX; }
            public double getReferenceY() { return referenceY; }

            @Override
            protected void fields(Fields fields) {
                super.fields(fields);
                fields.add("referenceX", referenceX).add("referenceY", referenceY);
            }

            /** A linear text with a reference point and a padding value. */
            public static final class Padded extends Referenced {
                private final int padding;

                public Padded(String text1, int number2, int number3, String text4,
                        String displayedText, int number6, double value7, double anchorX,
                        double anchorY, double value10, double referenceX, double referenceY,
                        int padding) {
                    super(text1, number2, number3, text4, displayedText, number6, value7, anchorX,
                            anchorY, value10, referenceX, referenceY);
                    this.padding = padding;
                }

                public int getPadding() { return padding; }

                @Override
                protected void fields(Fields fields) {
                    super.fields(fields);
                    fields.add("padding", padding);
                }
            }
        }

        /** A linear text with a padding value. */
        public static final class Padded extends Linear {
            private final int padding;

            public Padded(String text1, int number2, int number3, String text4,
                    String displayedText, int number6, double value7, double anchorX,
                    double anchorY, double value10, int padding) {
                super(text1, number2, number3, text4, displayedText, number6, value7, anchorX,
                        anchorY, value10);
                this.padding = padding;
            }

            public int getPadding() { return padding; }

            @Override
            protected void fields(Fields fields) {
                super.fields(fields);
                fields.add("padding", padding);
            }
        }
    }

    /** A text laid along a point list (null when the database gave a negative point count). */
    public static class Curved extends Text {
        private final PointExt2D[] points;

        public Curved(String text1, int number2, int number3, String text4, String displayedText,
                int number6, double value7, PointExt2D[] points) {
            super(text1, number2, number3, text4, displayedText, number6, value7);
            this.points = points;
        }

        public PointExt2D[] getPoints() { return copyOf(points); }

        @Override
        protected void fields(Fields fields) {
            super.fields(fields);
            fields.add("points", points);
        }

        /** A curved text with a reference point. */
        public static class Referenced extends Curved {
            private final double referenceX;
            private final double referenceY;

            public Referenced(String text1, int number2, int number3, String text4,
                    String displayedText, int number6, double value7, PointExt2D[] points,
                    double referenceX, double referenceY) {
                super(text1, number2, number3, text4, displayedText, number6, value7, points);
                this.referenceX = referenceX;
                this.referenceY = referenceY;
            }

            public double getReferenceX() { return referenceX; }
            public double getReferenceY() { return referenceY; }

            @Override
            protected void fields(Fields fields) {
                super.fields(fields);
                fields.add("referenceX", referenceX).add("referenceY", referenceY);
            }

            /** A curved text with a reference point and a padding value. */
            public static final class Padded extends Referenced {
                private final int padding;

                public Padded(String text1, int number2, int number3, String text4,
                        String displayedText, int number6, double value7, PointExt2D[] points,
                        double referenceX, double referenceY, int padding) {
                    super(text1, number2, number3, text4, displayedText, number6, value7, points,
                            referenceX, referenceY);
                    this.padding = padding;
                }

                public int getPadding() { return padding; }

                @Override
                protected void fields(Fields fields) {
                    super.fields(fields);
                    fields.add("padding", padding);
                }
            }
        }

        /** A curved text with a padding value. */
        public static final class Padded extends Curved {
            private final int padding;

            public Padded(String text1, int number2, int number3, String text4,
                    String displayedText, int number6, double value7, PointExt2D[] points,
                    int padding) {
                super(text1, number2, number3, text4, displayedText, number6, value7, points);
                this.padding = padding;
            }

            public int getPadding() { return padding; }

            @Override
            protected void fields(Fields fields) {
                super.fields(fields);
                fields.add("padding", padding);
            }
        }
    }
}
