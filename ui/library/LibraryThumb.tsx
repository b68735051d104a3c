import { Component, memo, useDeferredValue } from "react";
import type { ReactNode } from "react";
import { kindIcons } from "../app/icons.tsx";
import { QrSvg } from "../render/QrSvg.tsx";
import type { LibraryItem } from "./libraryRecords.ts";
import { thumbMatrix } from "./thumbMatrix.ts";

const thumbPixels = 22;

export interface LibraryThumbProps {
  item: LibraryItem;
}

/**
 * The item's QR drawing, or its kind's icon when it has no matrix (an unknown kind leaves the
 * box empty). Each drawing makes its own gradient id, so no thumbnail paints with another's.
 * A new thumbnail starts as an empty box and is drawn in a render of its own right after, so
 * that rows appearing (at a keystroke in the search field, say) show without waiting for the
 * encoding and drawing of their codes.
 */
export const LibraryThumb = memo(function LibraryThumb({ item }: LibraryThumbProps) {
  const shown = useDeferredValue<LibraryItem | null>(item, null);
  return <i className="library-thumb">{shown && <ThumbDrawing item={shown} />}</i>;
});

function ThumbDrawing({ item }: LibraryThumbProps) {
  const matrix = thumbMatrix(item);
  const icon = Object.hasOwn(kindIcons, item.kind) ? kindIcons[item.kind] : null;
  if (matrix === null) return icon;
  return (
    <DrawingOrIcon key={item.updatedAt} fallback={icon}>
      <QrSvg matrix={matrix} style={item.style} pixelSize={thumbPixels} />
    </DrawingOrIcon>
  );
}

interface DrawingOrIconProps {
  fallback: ReactNode;
  children: ReactNode;
}

/**
 * Stored styles are read without a check of their shape; one that cannot be drawn shows the
 * icon instead of taking the whole window down with it.
 */
class DrawingOrIcon extends Component<DrawingOrIconProps, { failed: boolean }> {
  override state = { failed: false };

  static getDerivedStateFromError() {
    return { failed: true };
  }

  override render() {
    return this.state.failed ? this.props.fallback : this.props.children;
  }
}
