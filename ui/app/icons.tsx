import type { ReactElement, SVGProps } from "react";
import type { PayloadKind } from "../qr-model/payload.ts";

/** Every icon is a 16 × 16 stroke drawing in the text colour of its holder. */
export const iconProps = {
  width: 16,
  height: 16,
  viewBox: "0 0 16 16",
  fill: "none",
  stroke: "currentColor",
  strokeWidth: 1.3,
  strokeLinecap: "round",
  strokeLinejoin: "round",
} as const satisfies SVGProps<SVGSVGElement>;

// Each icon is built once; React may place the same element in many spots.

export const gearIcon: ReactElement = (
  <svg {...iconProps}>
    <circle cx={8} cy={8} r={2.1} />
    <path d="M8 1.8v1.4M8 12.8v1.4M2.6 8H4m8 0h1.4M4.2 4.2l1 1m5.6 5.6 1 1M11.8 4.2l-1 1m-5.6 5.6-1 1" />
  </svg>
);

export const infoIcon: ReactElement = (
  <svg {...iconProps}>
    <circle cx={8} cy={8} r={6.2} />
    <path d="M8 7.2v4" />
    <circle cx={8} cy={5} r={0.55} fill="currentColor" stroke="none" />
  </svg>
);

export const libraryIcon: ReactElement = (
  <svg {...iconProps}>
    <rect x={2.5} y={2.5} width={3.5} height={11} rx={1} />
    <rect x={7.5} y={2.5} width={3} height={11} rx={1} />
    <path d="m12.2 3.6 1.9.5-2.4 9.1-1.3-.4" />
  </svg>
);

export const kindIcons: Readonly<Record<PayloadKind, ReactElement>> = {
  url: (
    <svg {...iconProps}>
      <path d="M6.5 9.5a2.5 2.5 0 0 0 3.6.1l2.2-2.2a2.5 2.5 0 0 0-3.5-3.5l-1 1" />
      <path d="M9.5 6.5a2.5 2.5 0 0 0-3.6-.1l-2.2 2.2a2.5 2.5 0 0 0 3.5 3.5l1-1" />
    </svg>
  ),
  text: (
    <svg {...iconProps}>
      <path d="M3 4h10M3 8h10M3 12h6" />
    </svg>
  ),
  email: (
    <svg {...iconProps}>
      <rect x={2} y={3.5} width={12} height={9} rx={1.5} />
      <path d="m2.5 5 5.5 3.5L13.5 5" />
    </svg>
  ),
  phone: (
    <svg {...iconProps}>
      <path d="M5.2 2.5 6.6 5 5.3 6.6c.7 1.5 1.6 2.4 3.1 3.1L10 8.4l2.5 1.4-.5 2.3c-.2.6-.7.9-1.3.8C6.4 12.2 3.8 9.6 3 5.3c-.1-.6.2-1.1.8-1.3z" />
    </svg>
  ),
  sms: (
    <svg {...iconProps}>
      <path d="M13.5 8c0 2.5-2.5 4.5-5.5 4.5-.7 0-1.4-.1-2-.3L3 13.5l.9-2.3C3.1 10.3 2.5 9.2 2.5 8c0-2.5 2.5-4.5 5.5-4.5s5.5 2 5.5 4.5Z" />
    </svg>
  ),
  wifi: (
    <svg {...iconProps}>
      <path d="M1.5 6a9 9 0 0 1 13 0" />
      <path d="M4 8.5a5.5 5.5 0 0 1 8 0" />
      <path d="M6.3 11a2.3 2.3 0 0 1 3.4 0" />
      <circle cx={8} cy={13.2} r={0.4} fill="currentColor" />
    </svg>
  ),
  vcard: (
    <svg {...iconProps}>
      <circle cx={8} cy={6} r={2.5} />
      <path d="M3 13c.6-2.2 2.5-3.5 5-3.5s4.4 1.3 5 3.5" />
    </svg>
  ),
  geo: (
    <svg {...iconProps}>
      <path d="M8 14s4.5-4 4.5-7a4.5 4.5 0 1 0-9 0c0 3 4.5 7 4.5 7Z" />
      <circle cx={8} cy={6.8} r={1.6} />
    </svg>
  ),
  event: (
    <svg {...iconProps}>
      <rect x={2.5} y={3.5} width={11} height={10} rx={1.5} />
      <path d="M2.5 6.5h11M5.5 2.5v2M10.5 2.5v2" />
    </svg>
  ),
  cloud: (
    <svg {...iconProps}>
      <path d="M4.6 12.5a2.9 2.9 0 0 1-.3-5.8 3.9 3.9 0 0 1 7.5-.7 2.8 2.8 0 0 1-.4 6.5z" />
      <path d="M8 7.4v3.4M6.6 8.8 8 7.4l1.4 1.4" />
    </svg>
  ),
};
