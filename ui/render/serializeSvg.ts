import { gradientId } from "./svgPaths.ts";

const svgNamespace = "http://www.w3.org/2000/svg";
const xlinkNamespace = "http://www.w3.org/1999/xlink";
const xmlnsNamespace = "http://www.w3.org/2000/xmlns/";

/** The third and fourth numbers of the element's viewBox; an element without one counts as 1 × 1. */
export function viewBoxSize(svg: Element): { width: number; height: number } {
  const pieces = (svg.getAttribute("viewBox") ?? "0 0 1 1").trim().split(/\s+/).map(Number);
  return { width: pieces[2], height: pieces[3] };
}

/**
 * The live drawing as standalone SVG text: a deep copy (the page's element is never touched) with
 * the SVG and XLink namespace declarations, and width and height in pixels when `width` is given.
 */
export function serializeSvg(svg: Element, width?: number): string {
  const copy = svg.cloneNode(true) as Element;
  // Declared as real namespace attributes, replacing plain ones copied from the page, so that
  // every serialiser writes each declaration exactly once.
  copy.removeAttribute("xmlns");
  copy.removeAttribute("xmlns:xlink");
  copy.setAttributeNS(xmlnsNamespace, "xmlns", svgNamespace);
  copy.setAttributeNS(xmlnsNamespace, "xmlns:xlink", xlinkNamespace);
  if (width !== undefined) {
    const box = viewBoxSize(svg);
    copy.setAttribute("width", String(Math.round(width)));
    copy.setAttribute("height", String(Math.round((width * box.height) / box.width)));
  }
  adoptFileGradientId(copy);
  return new XMLSerializer().serializeToString(copy);
}

// A drawing in the page paints with a gradient id of its own; a file carries the fixed one.
function adoptFileGradientId(copy: Element): void {
  const gradient = copy.querySelector("linearGradient[id], radialGradient[id]");
  const pageId = gradient?.getAttribute("id");
  if (!gradient || !pageId || pageId === gradientId) return;
  gradient.setAttribute("id", gradientId);
  const pageRef = `url(#${pageId})`;
  for (const element of [copy, ...copy.querySelectorAll("*")]) {
    for (const attr of [...element.attributes]) {
      if (attr.value === pageRef) element.setAttribute(attr.name, `url(#${gradientId})`);
    }
  }
}
