import { createContext, useContext, useId } from "react";
import type { Ref } from "react";
import type { ModuleMatrix } from "../qr-model/encodeMatrix.ts";
import type { Paint, Style } from "../qr-model/style.ts";
import {
  bodyPath,
  eyeBallPath,
  eyeFramePath,
  gradientId,
  linearGradientPoints,
  paintFill,
  round3,
  symbolBox,
} from "./svgPaths.ts";

const svgNamespace = "http://www.w3.org/2000/svg";
const bandFont = "system-ui, -apple-system, Segoe UI, sans-serif";

/**
 * The gradient id a drawing uses. Static text for files asks for the fixed id;
 * a drawing in the page makes its own, so that the preview and every thumbnail
 * paint with their own gradient.
 */
export const FixedGradientId = createContext<string | null>(null);

const num = (value: number) => String(round3(value));

export function GradientDef({ paint, id = gradientId }: { paint: Paint; id?: string }) {
  if (paint.type !== "gradient") return null;
  const stops = [
    <stop key="from" offset="0%" stopColor={paint.from}></stop>,
    <stop key="to" offset="100%" stopColor={paint.to}></stop>,
  ];
  if (paint.kind === "radial") {
    return (
      <radialGradient id={id} cx="0.5" cy="0.5" r="0.5">
        {stops}
      </radialGradient>
    );
  }
  const p = linearGradientPoints(paint.angle);
  return (
    <linearGradient id={id} x1={String(p.x1)} y1={String(p.y1)} x2={String(p.x2)} y2={String(p.y2)}>
      {stops}
    </linearGradient>
  );
}

export interface QrSvgProps {
  matrix: ModuleMatrix;
  style: Style;
  pixelSize?: number;
  ref?: Ref<SVGSVGElement>;
}

export function QrSvg({ matrix, style, pixelSize, ref }: QrSvgProps) {
  const fixedId = useContext(FixedGradientId);
  const ownId = "qr-fg-" + useId().replace(/[^A-Za-z0-9_-]/g, "");
  const id = fixedId ?? ownId;
  const { width: W, height: H } = symbolBox(matrix, style);
  const B = H - W;
  const s = W / 2;
  const fill = paintFill(style.fg, id);
  const size =
    pixelSize === undefined
      ? {}
      : { width: String(pixelSize), height: String((pixelSize * H) / W) };
  return (
    <svg
      ref={ref}
      xmlns={svgNamespace}
      viewBox={`0 0 ${num(W)} ${num(H)}`}
      {...size}
      shapeRendering={style.moduleShape === "square" ? "crispEdges" : "geometricPrecision"}
    >
      <defs>
        <GradientDef paint={style.fg} id={id} />
      </defs>
      <rect x="0" y="0" width={num(W)} height={num(W)} fill={style.bg}></rect>
      <path d={bodyPath(matrix, style)} fill={fill} data-qr="body"></path>
      <path
        d={eyeFramePath(matrix, style)}
        fill={style.eyeFrameColor ?? fill}
        fillRule="evenodd"
        data-qr="eye-frame"
      ></path>
      <path
        d={eyeBallPath(matrix, style)}
        fill={style.eyeBallColor ?? fill}
        data-qr="eye-ball"
      ></path>
      {style.logo && <LogoLayer n={matrix.length} s={s} bg={style.bg} logo={style.logo} />}
      {style.frame && (
        <>
          <rect x="0" y={num(W)} width={num(W)} height={num(B)} fill={style.frame.bgColor}></rect>
          <text
            x={num(s)}
            y={num(W + B / 2)}
            fill={style.frame.textColor}
            fontSize={num(B * 0.5)}
            fontFamily={bandFont}
            fontWeight="600"
            textAnchor="middle"
            dominantBaseline="central"
          >
            {style.frame.text}
          </text>
        </>
      )}
    </svg>
  );
}

function LogoLayer({
  n,
  s,
  bg,
  logo,
}: {
  n: number;
  s: number;
  bg: string;
  logo: NonNullable<Style["logo"]>;
}) {
  const L = n * logo.sizeRatio;
  const p = logo.padding ?? 0;
  return (
    <>
      <rect
        x={num(s - L / 2 - p)}
        y={num(s - L / 2 - p)}
        width={num(L + 2 * p)}
        height={num(L + 2 * p)}
        rx={num(Math.min(1, p))}
        fill={bg}
      ></rect>
      <image
        href={logo.dataUrl}
        x={num(s - L / 2)}
        y={num(s - L / 2)}
        width={num(L)}
        height={num(L)}
        preserveAspectRatio="xMidYMid meet"
      ></image>
    </>
  );
}
