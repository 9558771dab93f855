package vorn.eservice.impexp;

import vorn.common.Value;

/**
 * A description (a placed text) of a Zento object. Coordinates keep the database's stored order,
 * y before x; a missing reference point is the pair (1e30, 1e30).
 */
public final class Description extends Value {
    private final String text1;
    private final String displayedText;
    private final double positionY;
    private final double positionX;
    private final double value5;
    private final int number6;
    private final double value7;
    private final double referenceY;
    private final double referenceX;
    private final int number10;

    public Description(String text1, String displayedText, double positionY, double positionX,
            double value5, int number6, double value7, double referenceY, double referenceX,
            int number10) {
        this.text1 = text1;
        this.displayedText = displayedText;
        this.positionY = positionY;
        this.positionX = positionX;
        this.value5 = value5;
        this.number6 = number6;
        this.value7 = value7;
        this.referenceY = referenceY;
        this.referenceX = referenceX;
        this.number10 = number10;
    }

    public String getText1() { return text1; }
    public String getDisplayedText() { return displayedText; }

    /** The position: the first point of a curved text, otherwise the anchor. */
    public double getPositionY() { return positionY; }
    public double getPositionX() { return positionX; }

    public double getValue5() { return value5; }
    public int getNumber6() { return number6; }
    public double getValue7() { return value7; }
    public double getReferenceY() { return referenceY; }
    public double getReferenceX() { return referenceX; }
    public int getNumber10() { return number10; }

    @Override
    protected void fields(Fields fields) {
        fields.add("text1", text1).add("displayedText", displayedText).add("positionY", positionY)
                .add("positionX", positionX).add("value5", value5).add("number6", number6)
                .add("value7", value7).add("referenceY", referenceY).add("referenceX", referenceX)
                .add("number10", number10);
    }
}
