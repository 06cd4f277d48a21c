package torvexa.viewer;

import java.awt.Color;
import java.awt.Graphics;
import java.awt.Graphics2D;
import java.awt.RenderingHints;
import java.awt.image.BufferedImage;
import javax.swing.JComponent;

/** Paints the viewer's picture scaled to the component, keeping its proportions. */
final class Picture extends JComponent {
    private static final long serialVersionUID = 1L;

    private final transient BufferedImage canvas;

    Picture(BufferedImage canvas) {
        this.canvas = canvas;
        setOpaque(true);
    }

    @Override
    protected void paintComponent(Graphics graphics) {
        Graphics2D g = (Graphics2D) graphics;
        g.setColor(Color.BLACK);
        g.fillRect(0, 0, getWidth(), getHeight());
        double scale = Math.min((double) getWidth() / canvas.getWidth(),
                (double) getHeight() / canvas.getHeight());
        int width = (int) Math.round(canvas.getWidth() * scale);
        int height = (int) Math.round(canvas.getHeight() * scale);
        g.setRenderingHint(RenderingHints.KEY_INTERPOLATION,
                RenderingHints.VALUE_INTERPOLATION_BILINEAR);
        g.drawImage(canvas, (getWidth() - width) / 2, (getHeight() - height) / 2, width, height,
                null);
    }
}
